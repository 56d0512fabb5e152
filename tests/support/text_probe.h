#pragma once
// Where a text lights the screen, worked out from the font's glyph bits by
// a plain loop, with none of the canvas's drawing code: a test compares a
// composed frame with this model.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/font.h"

namespace test_support {

// The pixels of a w x h screen that some text lights.
class TextMask {
 public:
  TextMask(int w, int h) : w_(w), h_(h), lit_(static_cast<std::size_t>(w) * h, false) {}

  // Text with the top-left corner of its first glyph at (x, y); each glyph
  // pixel becomes sx by sy screen pixels and a glyph advances 8 * sx.
  void Light(std::string_view text, int x, int y, int sx = 1, int sy = 1) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const std::uint8_t* rows = platform::GlyphRows(static_cast<unsigned char>(text[k]));
      if (rows == nullptr) continue;
      const int left = x + static_cast<int>(k) * platform::kGlyphWidth * sx;
      for (int row = 0; row < platform::kGlyphHeight; ++row) {
        for (int col = 0; col < platform::kGlyphWidth; ++col) {
          if (((rows[row] >> (7 - col)) & 1) == 0) continue;
          for (int j = 0; j < sy; ++j) {
            for (int i = 0; i < sx; ++i) Set(left + col * sx + i, y + row * sy + j);
          }
        }
      }
    }
  }

  bool Lit(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && lit_[static_cast<std::size_t>(y) * w_ + x];
  }
  // Lit itself or with a lit pixel at most r away on both axes.
  bool Near(int x, int y, int r) const {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (Lit(x + dx, y + dy)) return true;
      }
    }
    return false;
  }
  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) lit_[static_cast<std::size_t>(y) * w_ + x] = true;
  }

  int w_, h_;
  std::vector<bool> lit_;
};

// Every pixel that the text alone would light carries the text's colour in
// the frame.
inline bool TextShownAt(const platform::Canvas& frame, std::string_view text, int x, int y,
                        std::uint32_t argb = 0xFFFFFFFFu, int scale_x = 1, int scale_y = 1) {
  TextMask mask(frame.Width(), frame.Height());
  mask.Light(text, x, y, scale_x, scale_y);
  int lit = 0;
  for (int py = 0; py < frame.Height(); ++py) {
    for (int px = 0; px < frame.Width(); ++px) {
      if (!mask.Lit(px, py)) continue;
      ++lit;
      if (frame.PixelAt(px, py) != argb) return false;
    }
  }
  return lit > 0;
}

}  // namespace test_support

#pragma once
// The software back buffer every frame is composed in. It keeps its contents
// between shows: a frame composed without a clear lands over the last one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "image.h"
#include "pixel_storage.h"

namespace platform {

enum class BlendMode {
  Mask,   // alpha below 128 is not drawn; anything else replaces
  Alpha,  // src * a + dst * (1 - a)
};

// Where a picture lands: the handle goes to (x, y), the picture is scaled
// about the handle, then turned by rotation_deg (positive turns clockwise
// on the screen).
struct Placement {
  float x = 0.0f;
  float y = 0.0f;
  float handle_x = 0.0f;
  float handle_y = 0.0f;
  float rotation_deg = 0.0f;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
};

// Maps screen pixel centres back into a picture's own coordinates and
// bounds what a placed picture can cover. Shared by drawing and by the
// overlap test, so what is seen touching is what collides.
struct InverseMap {
  // local = origin + sx * (col_dir) + sy * (row_dir), where sx, sy are the
  // screen coordinates of a pixel centre.
  double ux = 0, uy = 0;  // local change per screen x step
  double vx = 0, vy = 0;  // local change per screen y step
  double ox = 0, oy = 0;  // local coordinates of screen point (0, 0)
  bool degenerate = false;  // a zero scale covers nothing
  // Screen pixel bounds (inclusive min, exclusive max) that can be covered.
  int min_x = 0, min_y = 0, max_x = 0, max_y = 0;

  static InverseMap For(const Placement& placement, int width, int height);

  // Local coordinates of the centre of pixel (0, py); pixel px of that row
  // lies px * (ux, uy) further on. Every user steps from these same values,
  // so drawing and the overlap test agree to the last bit.
  double RowX(int py) const { return ox + (py + 0.5) * vx + 0.5 * ux; }
  double RowY(int py) const { return oy + (py + 0.5) * vy + 0.5 * uy; }
  // Narrows [first, end) to the pixels of row py whose centres map inside a
  // width x height picture (empty when none do).
  void NarrowToRow(int py, int width, int height, int& first, int& end) const;
};

// Narrows row after row as NarrowToRow does, without its divisions: where
// a row's pixel centres cross an edge of the picture is linear in the row,
// so the estimates come from a multiply and the same per-pixel test then
// settles them. Drawing and the overlap test both walk rows with it.
class RowSpans {
 public:
  RowSpans(const InverseMap& map, int width, int height);
  void Narrow(int py, int& first, int& end) const;

 private:
  struct Axis {
    double step = 0;      // local change per pixel along the row
    double start = 0;     // the row-0 pixel where the local coordinate is 0
    double per_row = 0;   // how far that pixel moves per row
    double across = 0;    // pixels from that edge to the far one
    int size = 0;
  };
  static Axis MakeAxis(double origin, double per_row, double step, int size);
  static void NarrowOneAxis(const Axis& axis, int py, double base, int& first, int& end);

  const InverseMap& map_;
  Axis x_, y_;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height);

  void Resize(int width, int height);  // contents become black
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::uint32_t* Pixels() const { return pixels_.data(); }  // ARGB8888
  // Draws into words (Width() * Height() of them, rows packed) from now on,
  // taking the picture along; null: into a buffer of its own again. The
  // words must outlive their use, up to the next DrawInto or Resize.
  void DrawInto(std::uint32_t* words) {
    pixels_.Lend(words);
    all_drawn_ = true;
  }
  std::uint32_t PixelAt(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void SetPixel(int x, int y, std::uint32_t argb) {
    MarkDrawn(x, y, x + 1, y + 1);
    pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
  }

  void SetClearColor(int r, int g, int b);
  void Clear();

  void SetBlendMode(BlendMode mode) { blend_ = mode; }
  BlendMode GetBlendMode() const { return blend_; }
  void SetColor(int r, int g, int b);
  void SetRotation(float degrees) { rotation_ = degrees; }
  float Rotation() const { return rotation_; }
  void SetScale(float sx, float sy) {
    scale_x_ = sx;
    scale_y_ = sy;
  }
  float ScaleX() const { return scale_x_; }
  float ScaleY() const { return scale_y_; }

  // Draws one frame with its handle at (x, y) in the current state.
  void DrawImage(const Image& image, float x, float y, int frame);
  // Draws text with the first glyph's top-left corner at (x, y), turned and
  // scaled about that corner like an image.
  void DrawText(std::string_view text, float x, float y);

 private:
  void DrawFrame(const Frame& frame, const Placement& placement, bool filtered);
  void DrawGlyph(const std::uint8_t* rows, const Placement& placement);
  // Notes that pixels in [x0, x1) x [y0, y1) may no longer hold the clear
  // colour.
  void MarkDrawn(int x0, int y0, int x1, int y1);
  void FillWithClearColor(int x0, int y0, int x1, int y1);

  // A box a draw may have changed since the last clear.
  struct DrawnBox {
    int x0, y0, x1, y1;
  };
  // Beyond this many boxes, or once they add up to the whole canvas, the
  // next clear fills everything. The arena's busiest frames draw a few
  // hundred sprites.
  static constexpr std::size_t kMostDrawnBoxes = 1024;

  int width_ = 0;
  int height_ = 0;
  PixelStorage pixels_;
  std::uint32_t clear_argb_ = 0xFF000000u;
  // Outside drawn_ every pixel holds clean_argb_, unless all_drawn_: a
  // clear then fills only those boxes. The arena draws a few sprites over
  // an 800x600 clear each frame, and filling it whole was a fifth of its
  // CPU time in play.
  std::vector<DrawnBox> drawn_;
  std::int64_t drawn_area_ = 0;
  bool all_drawn_ = true;
  std::uint32_t clean_argb_ = 0;
  BlendMode blend_ = BlendMode::Mask;
  std::uint8_t color_r_ = 255, color_g_ = 255, color_b_ = 255;
  float rotation_ = 0.0f;
  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
};

}  // namespace platform

#pragma once
// Looks for a text in a composed frame: every pixel that the text alone
// would light must carry the text's colour in the frame.

#include <string_view>

#include "platform/canvas.h"

namespace test_support {

inline bool TextShownAt(const platform::Canvas& frame, std::string_view text, float x, float y,
                        std::uint32_t argb = 0xFFFFFFFFu, float scale_x = 1.0f, float scale_y = 1.0f) {
  platform::Canvas probe(frame.Width(), frame.Height());
  probe.SetClearColor(0, 0, 0);
  probe.Clear();
  probe.SetColor(255, 255, 255);
  probe.SetScale(scale_x, scale_y);
  probe.DrawText(text, x, y);
  int lit = 0;
  for (int py = 0; py < probe.Height(); ++py) {
    for (int px = 0; px < probe.Width(); ++px) {
      if (probe.PixelAt(px, py) != 0xFFFFFFFFu) continue;
      ++lit;
      if (frame.PixelAt(px, py) != argb) return false;
    }
  }
  return lit > 0;
}

}  // namespace test_support

// Shows a hand-made picture in a real window and keeps showing it without
// drawing again, so what the window holds is only what was composed once:
// pixel (x, y) of picture n is red (7x + 50n) % 256, green 11y % 256, blue
// (x + 3y + 17n) % 256. Space draws the next picture; Escape ends.
// Usage: e2e_present_frame width height

#include <cstdlib>

#include "platform/sdl_main.h"

namespace {

void DrawPicture(platform::Canvas& canvas, int n) {
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const std::uint32_t r = static_cast<std::uint32_t>(7 * x + 50 * n) % 256;
      const std::uint32_t g = static_cast<std::uint32_t>(11 * y) % 256;
      const std::uint32_t b = static_cast<std::uint32_t>(x + 3 * y + 17 * n) % 256;
      canvas.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  return platform::RunInSdlWindow("e2e_present_frame", [width, height](platform::Platform& p) {
    p.OpenDisplay(width, height, 0, 60);
    int picture = 0;
    DrawPicture(p.canvas(), picture);
    while (true) {
      p.ShowFrame();
      if (p.KeyHits(platform::vk::kEscape) > 0) return 0;
      if (p.KeyHits(platform::vk::kSpace) > 0) DrawPicture(p.canvas(), ++picture);
    }
  });
}

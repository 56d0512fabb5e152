#pragma once
// Pictures made in code, for tests and benchmarks that must know exactly
// which texels are there.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/image.h"
#include "platform/platform.h"

namespace test_support {

// count frames of w x h; argb(frame, x, y) gives each texel, alpha in the
// top byte.
inline platform::ImageRef MakeFrames(int w, int h, int count,
                                     const std::function<std::uint32_t(int, int, int)>& argb) {
  auto image = std::make_shared<platform::Image>();
  image->width = w;
  image->height = h;
  for (int f = 0; f < count; ++f) {
    platform::Frame frame;
    frame.width = w;
    frame.height = h;
    frame.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t texel = argb(f, x, y);
        std::uint8_t* px = &frame.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        px[0] = static_cast<std::uint8_t>(texel >> 16);
        px[1] = static_cast<std::uint8_t>(texel >> 8);
        px[2] = static_cast<std::uint8_t>(texel);
        px[3] = static_cast<std::uint8_t>(texel >> 24);
      }
    }
    platform::FinishFrame(frame);
    image->frames.push_back(std::move(frame));
  }
  return image;
}

// One frame, opaque white where solid(x, y) and transparent elsewhere,
// with its handle at the centre like the arena shooter's sprites.
inline platform::ImageRef SolidShape(int w, int h, const std::function<bool(int, int)>& solid) {
  auto image = MakeFrames(w, h, 1, [&](int, int x, int y) { return solid(x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu; });
  platform::CenterHandle(*image);
  return image;
}

}  // namespace test_support

#pragma once
// Pictures for holding the canvas and the overlap test against the
// reference: every alpha level, channels near 255 (where a wrapped weight
// spills red and green into the other lanes), transparent margins that
// the canvas trims away, and a frame large enough for its sample cache.

#include <cstdint>
#include <functional>

#include "platform/image.h"

namespace reference_pictures {

struct Rgba {
  int r, g, b, a;
};

inline platform::Image Make(int width, int height, bool filtered, const std::function<Rgba(int, int)>& texel) {
  platform::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const Rgba t = texel(i, j);
      std::uint8_t* out = &frame.rgba[(static_cast<std::size_t>(j) * width + i) * 4];
      out[0] = static_cast<std::uint8_t>(t.r);
      out[1] = static_cast<std::uint8_t>(t.g);
      out[2] = static_cast<std::uint8_t>(t.b);
      out[3] = static_cast<std::uint8_t>(t.a);
    }
  }
  platform::FinishFrame(frame);
  platform::Image image;
  image.width = width;
  image.height = height;
  image.filtered = filtered;
  image.frames.push_back(std::move(frame));
  return image;
}

// 16x16 texels holding each alpha level once, neighbours far apart; every
// other texel has red and green near 255, the rest spread over the range.
inline platform::Image EveryAlpha(bool filtered) {
  return Make(16, 16, filtered, [](int i, int j) {
    const int n = j * 16 + i;
    const int a = (n * 167) & 255;
    if (n % 2 == 0) return Rgba{255 - (n * 7) % 24, 255 - (n * 5) % 19, (n * 29) & 255, a};
    return Rgba{(n * 53) & 255, (n * 101) & 255, (n * 29) & 255, a};
  });
}

// A sprite-sheet cell: a disc of wholly opaque texels, yellow-white with a
// magenta core, inside a wide transparent margin that the canvas trims.
inline platform::Image MarginedDisc(bool filtered) {
  return Make(22, 20, filtered, [](int i, int j) {
    const int dx = 2 * i - 23;  // centre (11.5, 10) in texel centres
    const int dy = 2 * j - 21;
    const int d2 = dx * dx + dy * dy;
    if (d2 > 12 * 12) return Rgba{255, 0, 255, 0};
    if (d2 < 5 * 5) return Rgba{255, 40, 200, 255};
    return Rgba{250, 255 - (i + j) % 3, 60 + 10 * (i % 4), 255};
  });
}

// A frame of more than 256x256 texels: the canvas keeps its samples for
// the last fractional offset. Mostly opaque, with clear squares and a
// sprinkle of partial alphas.
inline platform::Image Large(bool filtered) {
  return Make(262, 258, filtered, [](int i, int j) {
    int a = 255;
    if ((i / 8 + j / 8) % 5 == 0) a = 0;
    else if ((i + 2 * j) % 7 == 0) a = (i * 13 + j * 5) & 255;
    return Rgba{200 + i % 56, 255 - j % 9, (i * j) & 255, a};
  });
}

}  // namespace reference_pictures

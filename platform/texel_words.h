#pragma once
// The word forms a texel takes between a frame's bytes and the canvas's
// ARGB8888 pixels, shared by the row writers and the samplers.

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

// A texel's bytes r, g, b, a as one word with r in the low byte, whatever
// the machine's byte order.
inline std::uint32_t LoadRgba(const std::uint8_t* texel) {
  std::uint32_t word;
  std::memcpy(&word, texel, 4);
  if constexpr (std::endian::native == std::endian::big) {
    word = (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
  }
  return word;
}

// rgba word (r lowest) to ARGB, alpha kept in the top byte.
inline std::uint32_t RgbaToArgb(std::uint32_t word) {
  return (word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu);
}

// (value + 127) / 255, by shifts so that pixel loops vectorise. Exact below
// 65663, which holds a channel times a tint and a premultiplied source over
// a kept destination (a premultiplied channel never exceeds its alpha);
// anything larger gives 256 or more either way, and the blend clamps it.
inline std::uint32_t Div255(std::uint32_t value) {
  const std::uint32_t v = value + 128u;
  return (v + (v >> 8)) >> 8;
}

}  // namespace platform

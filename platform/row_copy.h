#pragma once
// The straight row writers of mask blending: a run of texels written over
// ARGB8888 pixels, where a texel of alpha 128 or more replaces the pixel
// with its colour times the tint and any other leaves it. Every drawn pixel
// comes out opaque.
//
// The source is either a frame's texels (bytes r, g, b, a) or words already
// in ARGB form with the texel's alpha in the top byte. The writers come in
// variants for the vector units a machine may have; all give the same
// pixels, and the best one this machine runs is picked the first time it is
// asked for.

#include <cstdint>
#include <span>

namespace platform::row_copy {

// The colour multiplying every drawn texel, per channel 0..255, rounded to
// the nearest level (halves up).
struct RowTint {
  std::uint32_t r = 255, g = 255, b = 255;
  bool White() const { return (r & g & b) == 255; }
};

struct Writers {
  const char* name;
  // Every texel of the run drawn, under a white tint: the colours copied.
  void (*copy_rgba)(std::uint32_t* dst, const std::uint8_t* rgba, int count);
  void (*copy_words)(std::uint32_t* dst, const std::uint32_t* words, int count);
  // Where the texel is drawn, its colour times the tint replaces the pixel.
  void (*replace_rgba)(std::uint32_t* dst, const std::uint8_t* rgba, int count, const RowTint& tint);
  void (*replace_words)(std::uint32_t* dst, const std::uint32_t* words, int count, const RowTint& tint);
};

// The fastest variant this machine runs, worked out once.
const Writers& Best();
// Every variant this machine runs, the portable one first.
std::span<const Writers* const> Supported();

}  // namespace platform::row_copy

#pragma once
// Property checks inside fuzz targets: a broken property must stop the run
// as a crash so libFuzzer keeps the input, also in builds with NDEBUG.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/image.h"
#include "platform/sound.h"

#define FUZZ_REQUIRE(condition)                                                         \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace fuzz {

// What every frame the loader hands out must satisfy, whatever the file.
inline void CheckFrame(const platform::Frame& frame) {
  FUZZ_REQUIRE(frame.width >= 1 && frame.width <= platform::kMaxImageSide);
  FUZZ_REQUIRE(frame.height >= 1 && frame.height <= platform::kMaxImageSide);
  const std::size_t texels = static_cast<std::size_t>(frame.width) * frame.height;
  FUZZ_REQUIRE(frame.rgba.size() == texels * 4);
  FUZZ_REQUIRE(frame.opaque_rows.size() == static_cast<std::size_t>(frame.height));
  FUZZ_REQUIRE(frame.premultiplied == nullptr);  // the canvas builds it on first use
  for (int y = 0; y < frame.height; ++y) {
    bool solid = true;
    for (int x = 0; x < frame.width; ++x) solid = solid && frame.Alpha(x, y) >= 128;
    FUZZ_REQUIRE(frame.opaque_rows[static_cast<std::size_t>(y)] == (solid ? 1 : 0));
  }
  // The trim box: inside the frame, nothing visible outside it, and tight
  // (each of its edges touches a visible texel) unless the frame is empty.
  FUZZ_REQUIRE(0 <= frame.trim_x0 && frame.trim_x0 <= frame.trim_x1 && frame.trim_x1 <= frame.width);
  FUZZ_REQUIRE(0 <= frame.trim_y0 && frame.trim_y0 <= frame.trim_y1 && frame.trim_y1 <= frame.height);
  const bool empty = frame.trim_x0 == frame.trim_x1 || frame.trim_y0 == frame.trim_y1;
  int left = frame.width, right = 0, top = frame.height, bottom = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.Alpha(x, y) == 0) continue;
      FUZZ_REQUIRE(x >= frame.trim_x0 && x < frame.trim_x1 && y >= frame.trim_y0 && y < frame.trim_y1);
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (!empty) {
    FUZZ_REQUIRE(left == frame.trim_x0 && right == frame.trim_x1 && top == frame.trim_y0 && bottom == frame.trim_y1);
  }
}

inline void CheckImage(const platform::ImageLoadResult& loaded) {
  if (!loaded.ok) {
    FUZZ_REQUIRE(!loaded.error.empty());
    return;
  }
  FUZZ_REQUIRE(loaded.error.empty());
  FUZZ_REQUIRE(!loaded.image.frames.empty());
  for (const platform::Frame& frame : loaded.image.frames) {
    FUZZ_REQUIRE(frame.width == loaded.image.width && frame.height == loaded.image.height);
    CheckFrame(frame);
  }
}

inline void CheckPcm(bool decoded, const platform::PcmData& pcm) {
  if (!decoded) {
    FUZZ_REQUIRE(pcm.samples.empty() && pcm.channels == 0 && pcm.rate == 0);
    return;
  }
  FUZZ_REQUIRE(pcm.channels == 1 || pcm.channels == 2);
  FUZZ_REQUIRE(pcm.rate >= 1 && pcm.rate <= 384000);
  FUZZ_REQUIRE(!pcm.samples.empty());
  FUZZ_REQUIRE(pcm.samples.size() % static_cast<std::size_t>(pcm.channels) == 0);
  FUZZ_REQUIRE(pcm.FrameCount() <= platform::kMaxSoundFrames);
  for (float v : pcm.samples) FUZZ_REQUIRE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
}

// Converts what decoded, cut short first so one input costs at most about
// kMaxConvertedFrames of output whatever rates the file claims.
inline void ConvertBounded(platform::PcmData pcm, int output_rate, bool looping) {
  constexpr std::uint64_t kMaxConvertedFrames = 1u << 16;
  const std::uint64_t keep =
      std::max<std::uint64_t>(1, kMaxConvertedFrames * static_cast<std::uint64_t>(pcm.rate) / output_rate);
  if (pcm.FrameCount() > keep) pcm.samples.resize(static_cast<std::size_t>(keep) * pcm.channels);

  const platform::Sound sound = platform::ConvertPcm(pcm, output_rate, looping);
  FUZZ_REQUIRE(sound.looping == looping);
  FUZZ_REQUIRE(sound.rate == output_rate);
  FUZZ_REQUIRE(!sound.frames.empty() && sound.frames.size() % 2 == 0);
  FUZZ_REQUIRE(sound.FrameCount() <= kMaxConvertedFrames + 1);
  // Linear interpolation between samples in -1..1 never leaves that range.
  for (float v : sound.frames) FUZZ_REQUIRE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
}

inline void DecodedSound(bool decoded, const platform::PcmData& pcm) {
  CheckPcm(decoded, pcm);
  if (!decoded) return;
  // The game's rate, one below most files (downsampling), one odd.
  ConvertBounded(pcm, 48000, false);
  ConvertBounded(pcm, 11025, true);
  ConvertBounded(pcm, 44101, pcm.FrameCount() % 2 == 0);
}

}  // namespace fuzz

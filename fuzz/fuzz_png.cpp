// Whole-image PNG loading straight from the bytes libFuzzer hands us.

#include <cstddef>
#include <cstdint>

#include "check.h"
#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr platform::Rgb kBlack{0, 0, 0};
  const platform::ImageLoadResult plain = platform::DecodePng(data, size, kBlack, "fuzz.png");
  fuzz::CheckImage(plain);
  if (!plain.ok) return 0;

  // Again with the first pixel's colour as the mask, so the mask always
  // hits: only alpha may change, and only on pixels of a mask colour.
  const platform::Frame& first = plain.image.frames[0];
  const platform::Rgb mask{first.rgba[0], first.rgba[1], first.rgba[2]};
  const platform::ImageLoadResult masked = platform::DecodePng(data, size, mask, "fuzz.png");
  fuzz::CheckImage(masked);
  FUZZ_REQUIRE(masked.ok);
  const platform::Frame& again = masked.image.frames[0];
  FUZZ_REQUIRE(again.width == first.width && again.height == first.height);
  for (std::size_t i = 0; i < first.rgba.size(); i += 4) {
    const std::uint8_t* p = &first.rgba[i];
    const std::uint8_t* q = &again.rgba[i];
    FUZZ_REQUIRE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]);
    const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
    const bool masked_colour = p[0] == mask.r && p[1] == mask.g && p[2] == mask.b;
    if (!black && !masked_colour) FUZZ_REQUIRE(p[3] == q[3]);
    if (masked_colour && !black) FUZZ_REQUIRE(q[3] == 0 || q[3] == p[3]);
  }
  return 0;
}

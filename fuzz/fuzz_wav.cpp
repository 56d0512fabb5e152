// WAV loading straight from memory, then conversion of whatever decodes.

#include <cstddef>
#include <cstdint>

#include "check.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::PcmData pcm;
  const bool decoded = platform::DecodeWav(data, size, pcm);
  fuzz::DecodedSound(decoded, pcm);
  // 8-bit frames are at least a byte each, so a file cannot claim more
  // audio than it holds.
  if (decoded) FUZZ_REQUIRE(pcm.samples.size() <= size);
  return 0;
}

// Ogg Vorbis loading straight from memory, then conversion of whatever
// decodes.

#include <cstddef>
#include <cstdint>

#include "check.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::PcmData pcm;
  const bool decoded = platform::DecodeOgg(data, size, pcm);
  fuzz::DecodedSound(decoded, pcm);
  return 0;
}

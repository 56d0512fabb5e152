// Ogg Vorbis loading straight from memory, then conversion of whatever
// decodes; and the same bytes streamed, looping, for a few passes' worth.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check.h"
#include "platform/music_stream.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::PcmData pcm;
  const bool decoded = platform::DecodeOgg(data, size, pcm);
  fuzz::DecodedSound(decoded, pcm);

  std::vector<std::uint8_t> bytes(data, data + size);
  const auto stream = platform::MusicStream::Open(bytes, 44100, true, 0, 4096);
  if (stream) {
    std::vector<float> out(2 * 1024);
    // Bounded by output, whatever length the file claims.
    for (int round = 0; round < 64; ++round) {
      stream->Fill();
      std::fill(out.begin(), out.end(), 0.0f);
      const std::size_t got = stream->MixInto(out.data(), 1024);
      FUZZ_REQUIRE(got <= 1024);
      for (float v : out) FUZZ_REQUIRE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
    }
  }
  return 0;
}

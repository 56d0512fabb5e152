#pragma once
// Ogg Vorbis encoding to bytes in memory, shared by the asset generator, the
// sound tests and the fuzzers' seed corpus.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assets {

struct EncodedOgg {
  std::vector<std::uint8_t> bytes;
  std::size_t header_bytes = 0;  // the three header packets' pages
};

// Encodes interleaved samples (channels per frame) at quality -0.1..1 with
// the given stream serial. The same samples and settings give the same
// bytes on every run. Throws std::runtime_error when libvorbisenc refuses
// the settings.
EncodedOgg EncodeOggVorbis(const std::vector<float>& interleaved, int channels, long rate, float quality,
                           int serial);

}  // namespace assets

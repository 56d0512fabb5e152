/*
 * Encodes interleaved float samples to an Ogg Vorbis byte stream held in memory. Encoder sets up
 * the libvorbis and libogg state in its constructor and clears it in its destructor, so a throw
 * inside EncodeOggVorbis still releases it. The three header packets are flushed onto pages of
 * their own and their size is recorded. Audio is then fed in chunks until the page marked
 * end-of-stream comes out.
 */
#include "ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace assets {

namespace {

// libvorbis's state, released in reverse order whatever happens.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  bool started = false;

  Encoder(int channels, long rate, float quality, int serial) {
    vorbis_info_init(&info);
    // A throwing constructor gets no destructor call, so info is cleared here before the throw.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
      vorbis_info_clear(&info);
      throw std::runtime_error("libvorbisenc refused " + std::to_string(channels) + " channels at " +
                               std::to_string(rate) + " Hz");
    }
    vorbis_comment_init(&comment);
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&stream, serial);
    started = true;
  }
  ~Encoder() {
    if (!started) return;
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

void Append(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

EncodedOgg EncodeOggVorbis(const std::vector<float>& interleaved, int channels, long rate, float quality,
                           int serial) {
  Encoder e(channels, rate, quality, serial);
  EncodedOgg out;

  ogg_packet header, comment, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comment, &codebooks);
  ogg_stream_packetin(&e.stream, &header);
  ogg_stream_packetin(&e.stream, &comment);
  ogg_stream_packetin(&e.stream, &codebooks);
  ogg_page page;
  // Audio must begin on a fresh page.
  while (ogg_stream_flush(&e.stream, &page) != 0) Append(out.bytes, page);
  // header_bytes marks where the audio pages begin in bytes.
  out.header_bytes = out.bytes.size();

  // A trailing partial frame, left when the sample count is not a multiple of channels, is
  // dropped.
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t kChunk = 4096;
  std::size_t position = 0;
  bool ended = false;
  while (!ended) {
    if (position < frames) {
      const std::size_t n = std::min(kChunk, frames - position);
      // libvorbis takes one array per channel, so sample c of frame i comes from index (position +
      // i) * channels + c.
      float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = interleaved[(position + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        }
      }
      vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
      position += n;
    } else {
      // Writing zero frames tells libvorbis the input is over, which in time yields the last
      // packet and a page flagged end-of-stream.
      vorbis_analysis_wrote(&e.dsp, 0);  // the end of the stream
    }
    // Each ready block is analysed and passed to the bitrate manager, and each packet that it
    // releases goes into the Ogg stream.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
      vorbis_analysis(&e.block, nullptr);
      vorbis_bitrate_addblock(&e.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&e.dsp, &packet) != 0) {
        ogg_stream_packetin(&e.stream, &packet);
        // Pages come out only as they fill. Once the end-of-stream page is appended, no further
        // pages are taken and the outer loop stops.
        while (!ended && ogg_stream_pageout(&e.stream, &page) != 0) {
          Append(out.bytes, page);
          if (ogg_page_eos(&page) != 0) ended = true;
        }
      }
    }
  }
  return out;
}

}  // namespace assets

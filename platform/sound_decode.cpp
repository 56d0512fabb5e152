/*
 * Decodes WAV and Ogg Vorbis bytes held in memory into PcmData, and resamples PcmData into the
 * stereo Sound the mixer plays. DecodeWav walks the RIFF chunks for the first fmt and data chunks,
 * and ParseFmt accepts only integer PCM at 8 or 16 bits. DecodeOgg reads through the ogg memory
 * callbacks until the kMaxSoundFrames cap, the end of the stream, or a chained part with another
 * rate. The rvalue ConvertPcm moves samples that already match the output, and otherwise falls
 * back on the copying overload, which interpolates linearly with an integer position so the pitch
 * does not drift.
 */
#include <algorithm>
#include <cstring>

#include "ogg_memory.h"
#include "sound.h"

namespace platform {
namespace {

using ogg::kMaxRate;
using ogg::Sanitize;

// Little-endian reads; the caller must have 2 (or 4) bytes in range at p.
std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Compares exactly four bytes, which the caller must have in the buffer.
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct WavFormat {
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

// The GUID tail shared by every KSDATAFORMAT_SUBTYPE_*; the first two bytes
// hold the plain format tag.
constexpr std::uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// p holds size bytes of the fmt chunk's body, read at fixed offsets: tag at 0, channels at 2, rate
// at 4, bits per sample at 14; the extensible form needs 40 bytes to reach its subformat tag at
// 24.
bool ParseFmt(const std::uint8_t* p, std::size_t size, WavFormat& fmt) {
  if (size < 16) return false;
  std::uint16_t tag = Read16(p);
  if (tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the real tag is in the subformat
    if (size < 40 || std::memcmp(p + 26, kSubtypeTail, sizeof kSubtypeTail) != 0) return false;
    tag = Read16(p + 24);
  }
  if (tag != 1) return false;
  fmt.channels = Read16(p + 2);
  const std::uint32_t rate = Read32(p + 4);
  fmt.bits = Read16(p + 14);
  if (fmt.channels != 1 && fmt.channels != 2) return false;
  // The rate is checked as unsigned before narrowing, so a huge value cannot wrap to a small or
  // negative int.
  if (rate < 1 || rate > static_cast<std::uint32_t>(kMaxRate)) return false;
  if (fmt.bits != 8 && fmt.bits != 16) return false;
  fmt.rate = static_cast<int>(rate);
  return true;
}

}  // namespace

bool DecodeWav(const std::uint8_t* data, std::size_t size, PcmData& out) {
  out = PcmData{};
  // out is cleared first, so every false return leaves it empty.
  if (data == nullptr || size < 12 || !IsId(data, "RIFF") || !IsId(data + 8, "WAVE")) return false;

  WavFormat fmt;
  bool have_fmt = false;
  const std::uint8_t* samples = nullptr;
  std::size_t sample_bytes = 0;

  std::size_t offset = 12;
  // offset never passes size (next is checked below), so this cannot wrap; the walk ends when
  // fewer than 8 bytes remain for a chunk header.
  while (size - offset >= 8) {
    const std::uint8_t* header = data + offset;
    // Held in 64 bits so offset + 8 + claimed below cannot overflow, even for a claim near 4 GiB.
    const std::uint64_t claimed = Read32(header + 4);
    const std::size_t present = size - offset - 8;
    // Only the first fmt chunk counts; a later one is skipped like any unknown chunk. A fmt chunk
    // claiming more than the file holds fails the whole decode.
    if (IsId(header, "fmt ") && !have_fmt) {
      if (claimed > present || !ParseFmt(header + 8, static_cast<std::size_t>(claimed), fmt)) return false;
      have_fmt = true;
    } else if (IsId(header, "data") && samples == nullptr) {
      // A data chunk cut short by the end of the file keeps what is there.
      samples = header + 8;
      // A chunk claiming 1000 bytes with 600 left keeps 600.
      sample_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(claimed, present));
    }
    // An odd claim of 7 moves the walk on by 8 + 7 + 1 = 16 bytes.
    const std::uint64_t next = offset + 8 + claimed + (claimed & 1);  // chunks are padded to even sizes
    if (next > size) break;
    offset = static_cast<std::size_t>(next);
  }
  if (!have_fmt || samples == nullptr) return false;

  // 1, 2 or 4 bytes: ParseFmt allowed only 1 or 2 channels of 8 or 16 bits, so never zero.
  const std::size_t frame_bytes = static_cast<std::size_t>(fmt.channels * fmt.bits / 8);
  // A partial frame at the end is dropped: 4103 bytes of 16-bit stereo give 1025 frames.
  const std::size_t frames = std::min(sample_bytes / frame_bytes, kMaxSoundFrames);
  if (frames == 0) return false;

  out.rate = fmt.rate;
  out.channels = fmt.channels;
  const std::size_t count = frames * static_cast<std::size_t>(fmt.channels);
  out.samples.resize(count);
  if (fmt.bits == 8) {
    // 8-bit WAV is unsigned with 128 as silence: 0 maps to -1 and 255 to 127/128.
    for (std::size_t i = 0; i < count; ++i) out.samples[i] = (static_cast<float>(samples[i]) - 128.0f) / 128.0f;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::int16_t>(Read16(samples + 2 * i));
      // -32768 maps to exactly -1, 32767 to just under 1.
      out.samples[i] = static_cast<float>(v) / 32768.0f;
    }
  }
  return true;
}

bool DecodeOgg(const std::uint8_t* data, std::size_t size, PcmData& out) {
  out = PcmData{};
  if (data == nullptr || size == 0) return false;

  // reader must outlive file; ov_clear releases file on every path after a successful open.
  ogg::MemoryReader reader{data, size, 0};
  OggVorbis_File file;
  if (ov_open_callbacks(&reader, &file, nullptr, 0, ogg::kMemoryCallbacks) != 0) return false;

  const vorbis_info* info = ov_info(&file, -1);
  if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > kMaxRate) {
    ov_clear(&file);
    return false;
  }
  const long rate = info->rate;
  out.rate = static_cast<int>(rate);
  // Mono stays mono; two or more channels become two.
  out.channels = info->channels == 1 ? 1 : 2;
  const std::size_t max_samples = kMaxSoundFrames * static_cast<std::size_t>(out.channels);
  // The length the stream claims, within the cap, saves growing the buffer
  // (and copying it) all through a long piece of music; a wrong claim only
  // costs that saving.
  const ogg_int64_t claimed_frames = ov_pcm_total(&file, -1);
  // A negative result (an error from ov_pcm_total) skips the reserve.
  if (claimed_frames > 0) {
    const auto claimed_samples = static_cast<std::size_t>(claimed_frames) * static_cast<std::size_t>(out.channels);
    out.samples.reserve(std::min(claimed_samples, max_samples));
  }

  int holes = 0;
  while (out.samples.size() < max_samples) {
    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&file, &pcm, 4096, &link);
    if (got == OV_HOLE) {
      // A run of more than ogg::kMaxHolesInARow holes with no audio between them ends the decode,
      // keeping what was read.
      if (++holes > ogg::kMaxHolesInARow) break;
      continue;
    }
    if (got <= 0) break;  // end of stream, or damage past repair: keep what came
    holes = 0;
    const vorbis_info* part = ov_info(&file, link);
    // A chained stream that changes rate would play at the wrong speed.
    if (part == nullptr || part->rate != rate || part->channels < 1) break;
    const int left = 0;
    const int right = ogg::RightChannelOf(part->channels);
    // Room counted in whole frames, so a stereo buffer never ends on a lone left sample; a block
    // larger than the room is cut to it.
    const std::size_t room = (max_samples - out.samples.size()) / static_cast<std::size_t>(out.channels);
    const std::size_t frames = std::min(static_cast<std::size_t>(got), room);
    for (std::size_t i = 0; i < frames; ++i) {
      out.samples.push_back(Sanitize(pcm[left][i]));
      if (out.channels == 2) out.samples.push_back(Sanitize(pcm[right][i]));
    }
  }
  ov_clear(&file);

  // A stream that opens but yields no frames fails, with out emptied again.
  if (out.samples.empty()) {
    out = PcmData{};
    return false;
  }
  return true;
}

Sound ConvertPcm(PcmData&& pcm, int output_rate, bool looping) {
  // Everything the copying overload checks, plus whole stereo frames: only then can the samples be
  // moved as they are.
  const bool as_it_is = pcm.channels == 2 && pcm.rate == output_rate && output_rate >= 1 && output_rate <= kMaxRate &&
                        pcm.FrameCount() > 0 && pcm.FrameCount() <= kMaxSoundFrames && pcm.samples.size() % 2 == 0;
  if (!as_it_is) return ConvertPcm(static_cast<const PcmData&>(pcm), output_rate, looping);
  Sound sound;
  sound.looping = looping;
  sound.rate = output_rate;
  sound.frames = std::move(pcm.samples);
  // Reset so pcm's rate and channels no longer describe samples it gave away.
  pcm = PcmData{};
  return sound;
}

Sound ConvertPcm(const PcmData& pcm, int output_rate, bool looping) {
  Sound sound;
  sound.looping = looping;
  const std::size_t in_frames = pcm.FrameCount();
  // Unusable input gives a Sound with no frames and rate 0.
  if (output_rate < 1 || output_rate > kMaxRate || pcm.rate < 1 || (pcm.channels != 1 && pcm.channels != 2) ||
      in_frames == 0) {
    return sound;
  }
  sound.rate = output_rate;
  const std::size_t channels = static_cast<std::size_t>(pcm.channels);
  auto sample = [&](std::size_t frame, std::size_t side) {
    // Mono reads the same sample for both sides, which duplicates it to stereo.
    return pcm.samples[frame * channels + (channels == 2 ? side : 0)];
  };

  const std::uint64_t in_rate = static_cast<std::uint64_t>(pcm.rate);
  const std::uint64_t out_rate = static_cast<std::uint64_t>(output_rate);
  // Rounded to the nearest frame: 3 frames from 44100 to 48000 Hz give (144000 + 22050) / 44100 =
  // 3.
  const std::uint64_t exact = (static_cast<std::uint64_t>(in_frames) * out_rate + in_rate / 2) / in_rate;
  const std::size_t out_frames =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(exact, 1, kMaxSoundFrames));
  sound.frames.resize(2 * out_frames);

  // The source position a + remainder / out_rate advances by in_rate /
  // out_rate per frame in integers, so a long sound keeps its pitch exactly.
  std::size_t a = 0;
  std::uint64_t remainder = 0;
  const float step = 1.0f / static_cast<float>(out_rate);
  for (std::size_t i = 0; i < out_frames; ++i) {
    const float t = static_cast<float>(remainder) * step;
    // Rounding the output length can carry a past the last input frame; the clamp repeats that
    // frame.
    const std::size_t first = std::min(a, in_frames - 1);
    // A loop blends its last frame into its first, so the wrap is seamless.
    const std::size_t second = a + 1 < in_frames ? a + 1 : (looping ? 0 : in_frames - 1);
    for (std::size_t side = 0; side < 2; ++side) {
      const float x = sample(first, side);
      const float y = sample(second, side);
      sound.frames[2 * i + side] = x + (y - x) * t;
    }
    remainder += in_rate;
    // From 22050 to 44100 Hz the remainder goes 0, 22050, then 44100, which advances a by one, so
    // each input frame yields two outputs at t = 0 and 0.5.
    while (remainder >= out_rate) {
      remainder -= out_rate;
      ++a;
    }
  }
  return sound;
}

}  // namespace platform

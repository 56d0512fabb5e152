/*
 * Tests the sound pipeline from file bytes to mixed output. DecodeWav and DecodeOgg turn WAV or
 * Ogg Vorbis bytes into PcmData of float samples, ConvertPcm resamples that into a stereo Sound at
 * an output rate, and Mixer sums Sounds held as shared SoundRefs into interleaved stereo buffers.
 * WAV fixtures are built byte by byte and Ogg fixtures are encoded in memory, so malformed,
 * truncated and bit-flipped inputs can be made exactly. Mixer tests cover channel numbers,
 * summing, limiting, looping, replacement, eviction and two-thread use. The last test has
 * SdlAudio's dummy device pull from a Mixer under Lock and Unlock.
 */
#include "assets/ogg_encoder.h"
#include "platform/sdl_audio.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ConvertPcm;
using platform::DecodeOgg;
using platform::DecodeWav;
using platform::Mixer;
using platform::PcmData;
using platform::Sound;
using platform::SoundRef;

using Bytes = std::vector<std::uint8_t>;

// Used for the phase of the 440 Hz test tone in EncodeOgg.
constexpr double kPi = 3.14159265358979323846;

// ---- WAV fixtures, written byte by byte -------------------------------

void Put16(Bytes& b, std::uint32_t v) {
  // Writes the low byte first, which is the little-endian order RIFF uses.
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
  // Writing the low half before the high half gives a little-endian 32-bit value.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void PutId(Bytes& b, const char* id) {
  // Copies exactly four characters with no terminator, so `id` must hold at least four.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A chunk whose size field says `claimed` (the payload's length unless
// given), padded to an even length when it is complete.
Bytes Chunk(const char* id, const Bytes& payload, std::int64_t claimed = -1) {
  Bytes b;
  PutId(b, id);
  // A claimed size larger than the payload, such as 4000 over 6 bytes, makes a chunk that runs
  // past the end of the file.
  Put32(b, static_cast<std::uint32_t>(claimed >= 0 ? claimed : static_cast<std::int64_t>(payload.size())));
  b.insert(b.end(), payload.begin(), payload.end());
  // The pad byte is added only when the size is truthful, so an overstated chunk ends at the
  // file's end with nothing after it.
  if (claimed < 0 && payload.size() % 2 == 1) b.push_back(0);
  return b;
}

Bytes Fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Byte rate and block align are derived from the other fields; for example, 2 channels of 16
  // bits at 8000 Hz give 32000 and 4.
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  return b;
}

// WAVE_FORMAT_EXTENSIBLE whose subformat GUID carries `subtype`.
Bytes FmtExtensible(std::uint32_t subtype, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
  // The extensible form starts with the plain 16-byte format under tag 0xFFFE, followed by the
  // 22-byte extension.
  Bytes b = Fmt(0xFFFE, channels, rate, bits);
  Put16(b, 22);  // extension size
  Put16(b, bits);
  Put32(b, channels == 2 ? 3 : 4);  // speaker mask
  Put16(b, subtype);
  const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  b.insert(b.end(), tail, tail + 14);
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutId(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutId(b, "RIFF");
  // The RIFF size counts the WAVE id and every chunk, but not its own eight header bytes.
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Samples16(const std::vector<std::int16_t>& values) {
  Bytes b;
  // The cast keeps the two's complement bits, so -1 is written as 0xFFFF.
  for (std::int16_t v : values) Put16(b, static_cast<std::uint16_t>(v));
  return b;
}

bool Decode(const Bytes& file, PcmData& out) { return DecodeWav(file.data(), file.size(), out); }

TEST(DecodeWav, SixteenBitMonoScalesToUnitRange) {
  const Bytes file = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples16({0, 16384, -32768, 32767, -1}))});
  PcmData pcm;
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.rate, 22050);
  EXPECT_EQ(pcm.channels, 1);
  // Samples are divided by 32768: -32768 maps to exactly -1, 16384 to 0.5, and 32767 falls just
  // short of 1.
  EXPECT_EQ(pcm.samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f, -1.0f / 32768.0f}));
}

TEST(DecodeWav, EightBitStereoIsUnsignedAroundMidpoint) {
  // Four 8-bit bytes over 2 channels make 2 frames.
  const Bytes file = Riff({Chunk("fmt ", Fmt(1, 2, 11025, 8)), Chunk("data", Bytes{128, 0, 255, 64})});
  PcmData pcm;
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.rate, 11025);
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.FrameCount(), 2u);
  // Each byte maps as (v - 128) / 128: 128 gives 0, 0 gives -1, 255 gives 127/128 and 64 gives
  // -0.5.
  EXPECT_EQ(pcm.samples, (std::vector<float>{0.0f, -1.0f, 127.0f / 128.0f, -0.5f}));
}

TEST(DecodeWav, SkipsUnknownChunksAndTheirPadByte) {
  // An odd-sized chunk is followed by a pad byte; missing it would read the
  // next chunk's id one byte off and lose the data.
  const Bytes file = Riff({Chunk("LIST", Bytes{1, 2, 3}), Chunk("fmt ", Fmt(1, 1, 8000, 8)),
                           Chunk("junk", Bytes{9}), Chunk("data", Bytes{128, 255, 0})});
  PcmData pcm;
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.FrameCount(), 3u);
  // The third byte is 0 and decodes to -1, which shows the data chunk was found at the right
  // offset after two padded odd-sized chunks.
  EXPECT_EQ(pcm.samples[2], -1.0f);
}

TEST(DecodeWav, DataBeforeFmtIsAccepted) {
  // The data chunk comes first, so the decoder must keep scanning past it for fmt; two 16-bit mono
  // samples make two frames.
  const Bytes file = Riff({Chunk("data", Samples16({100, 200})), Chunk("fmt ", Fmt(1, 1, 44100, 16))});
  PcmData pcm;
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.FrameCount(), 2u);
}

TEST(DecodeWav, ExtensibleIsAcceptedOnlyWithPcmSubformat) {
  PcmData pcm;
  // Subtype 1 is accepted and subtype 3 is rejected; four 16-bit samples in stereo make two
  // frames.
  EXPECT_TRUE(Decode(Riff({Chunk("fmt ", FmtExtensible(1, 2, 48000, 16)), Chunk("data", Samples16({1, 2, 3, 4}))}), pcm));
  EXPECT_EQ(pcm.FrameCount(), 2u);
  EXPECT_FALSE(Decode(Riff({Chunk("fmt ", FmtExtensible(3, 2, 48000, 16)), Chunk("data", Samples16({1, 2, 3, 4}))}), pcm));
}

TEST(DecodeWav, DataChunkLongerThanTheFileKeepsWhatIsPresent) {
  // The data chunk claims 4000 bytes but only 6 follow, and the 3 samples present are kept.
  Bytes file = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", Samples16({10, 20, 30}), 4000)});
  PcmData pcm;
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.FrameCount(), 3u);
  // A half frame at the cut is dropped.
  file.push_back(0x55);
  // One extra byte gives 7 bytes of 16-bit mono; the odd byte is not a whole frame, so the count
  // stays at 3.
  ASSERT_TRUE(Decode(file, pcm));
  EXPECT_EQ(pcm.FrameCount(), 3u);
}

struct BadWav {
  const char* name;
  Bytes file;
};

TEST(DecodeWav, RejectsFilesItCannotPlay) {
  const Bytes good_fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16));
  const Bytes data = Chunk("data", Samples16({1, 2, 3, 4}));
  Bytes wrong_riff = Riff({good_fmt, data});
  // Replaces the first four bytes, the RIFF id.
  std::memcpy(wrong_riff.data(), "RIFX", 4);
  Bytes wrong_wave = Riff({good_fmt, data});
  // The WAVE id sits at offset 8, after the RIFF id and size.
  std::memcpy(wrong_wave.data() + 8, "AVI ", 4);
  Bytes short_fmt = Fmt(1, 1, 8000, 16);
  // At 14 bytes, the format is two short of the 16 the basic layout needs.
  short_fmt.resize(14);
  Bytes fmt_cut = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16))});
  // Dropping 3 bytes leaves the fmt chunk's size claiming more than remains.
  fmt_cut.resize(fmt_cut.size() - 3);

  // The cases break one thing at a time: the magic ids, the format tag, the bit depth, a channel
  // count other than 1 or 2, a rate of 0 or above 384000, a short or cut fmt, or missing or
  // frameless data.
  const std::vector<BadWav> cases = {
      {"empty", {}},
      {"truncated header", Bytes(wrong_riff.begin(), wrong_riff.begin() + 10)},
      {"wrong RIFF magic", wrong_riff},
      {"wrong WAVE magic", wrong_wave},
      {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 24)), data})},
      {"float format 3", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), data})},
      {"ADPCM format 2", Riff({Chunk("fmt ", Fmt(2, 1, 8000, 16)), data})},
      {"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 16)), data})},
      {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 8000, 16)), data})},
      {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data})},
      {"rate too high", Riff({Chunk("fmt ", Fmt(1, 1, 384001, 16)), data})},
      {"fmt shorter than 16 bytes", Riff({Chunk("fmt ", short_fmt), data})},
      {"fmt cut by end of file", fmt_cut},
      {"no fmt", Riff({data})},
      {"no data", Riff({good_fmt})},
      {"empty data", Riff({good_fmt, Chunk("data", {})})},
      {"data shorter than one frame", Riff({good_fmt, Chunk("data", Bytes{7})})},
  };
  for (const BadWav& c : cases) {
    PcmData pcm;
    // Starts with one sample so the test can see that a failed decode leaves the output empty.
    pcm.samples = {1.0f};
    EXPECT_FALSE(Decode(c.file, pcm)) << c.name;
    EXPECT_TRUE(pcm.samples.empty()) << c.name;
  }
}

TEST(DecodeWav, EveryPrefixOfAFileIsSafe) {
  const Bytes file = Riff({Chunk("LIST", Bytes{1, 2, 3}), Chunk("fmt ", Fmt(1, 2, 8000, 16)),
                           Chunk("data", Samples16({1, 2, 3, 4, 5, 6, 7, 8}))});
  // The data payload is the last 16 bytes: 8 samples of 16-bit stereo, which make 4 frames of 4
  // bytes each.
  const std::size_t data_start = file.size() - 16;
  for (std::size_t n = 0; n <= file.size(); ++n) {
    // A copy of exactly n bytes, so a read past the end is caught by ASan.
    const auto prefix = std::make_unique<std::uint8_t[]>(n + 1);
    std::memcpy(prefix.get(), file.data(), n);
    PcmData pcm;
    const bool ok = DecodeWav(prefix.get(), n, pcm);
    // Only whole 4-byte frames past the data start count; for example, 6 bytes into the data give
    // 1 frame, and decoding must succeed exactly when at least one frame is whole.
    const std::size_t whole_frames = n > data_start ? (n - data_start) / 4 : 0;
    EXPECT_EQ(ok, whole_frames > 0) << n;
    EXPECT_EQ(pcm.FrameCount(), whole_frames) << n;
  }
}

// ---- Ogg fixtures, encoded in memory --------------------------------------

// Encodes frames of a sine per channel (channel c at amplitude amps[c],
// plus a little noise unless it is 0).
Bytes EncodeOgg(int rate, const std::vector<float>& amps, long frames) {
  // One amplitude per channel, so the channel count comes from the size of `amps`.
  const int channels = static_cast<int>(amps.size());
  std::vector<float> samples(static_cast<std::size_t>(frames) * amps.size());
  std::uint32_t noise = 1;
  for (long i = 0; i < frames; ++i) {
    // Phase of a 440 Hz tone at the given sample rate.
    const double phase = 2.0 * kPi * 440.0 * static_cast<double>(i) / rate;
    // Some noise on top, so the audio outweighs the codec headers and
    // cutting the file in half cuts into audio.
    noise = noise * 1103515245u + 12345u;
    // The top 16 bits of the state are scaled into -0.05..0.05, and the same hiss goes to every
    // channel in the frame.
    const float hiss = static_cast<float>(noise >> 16) / 65536.0f * 0.1f - 0.05f;
    for (int c = 0; c < channels; ++c) {
      const float amp = amps[static_cast<std::size_t>(c)];
      samples[static_cast<std::size_t>(i) * amps.size() + static_cast<std::size_t>(c)] =
          amp > 0 ? amp * static_cast<float>(std::sin(phase)) + hiss : 0.0f;
    }
  }
  try {
    const assets::EncodedOgg encoded = assets::EncodeOggVorbis(samples, channels, rate, 0.4f, 1234);
    return Bytes(encoded.bytes.begin(), encoded.bytes.end());
  } catch (const std::exception&) {
    // An encoder failure gives empty bytes, which KeepsExactLengthRateAndLevel rejects with
    // ASSERT_FALSE.
    return {};
  }
}

bool DecodeOggBytes(const Bytes& file, PcmData& out) {
  // An exact-size copy, so a read past the end is caught by ASan.
  const auto copy = std::make_unique<std::uint8_t[]>(file.size() + 1);
  // The copy is skipped for empty input; the buffer still holds one byte, so the pointer passed on
  // is never null.
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  return DecodeOgg(copy.get(), file.size(), out);
}

double Rms(const PcmData& pcm, int channel) {
  double sum = 0;
  const std::size_t frames = pcm.FrameCount();
  for (std::size_t i = 0; i < frames; ++i) {
    // Samples are interleaved, so channel `channel` of frame i sits at i * channels + channel.
    const double v = pcm.samples[i * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(channel)];
    sum += v * v;
  }
  // Zero frames give 0 rather than dividing by zero.
  return frames > 0 ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
}

struct OggCase {
  int rate;
  std::vector<float> amps;
  long frames;
  int expected_channels;
};

TEST(DecodeOgg, KeepsExactLengthRateAndLevel) {
  const std::vector<OggCase> cases = {
      {44100, {0.5f}, 22050, 1},
      {48000, {0.5f, 0.25f}, 12345, 2},
      {22050, {0.5f}, 100, 1},
  };
  for (const OggCase& c : cases) {
    const Bytes file = EncodeOgg(c.rate, c.amps, c.frames);
    ASSERT_FALSE(file.empty());
    PcmData pcm;
    ASSERT_TRUE(DecodeOggBytes(file, pcm)) << c.rate;
    EXPECT_EQ(pcm.rate, c.rate);
    EXPECT_EQ(pcm.channels, c.expected_channels);
    // The decoded length must equal the encoded frame count exactly, including the odd 12345-frame
    // case.
    EXPECT_EQ(pcm.FrameCount(), static_cast<std::size_t>(c.frames)) << c.rate;
    // The 100-frame case checks only length, rate and channels; the level check needs at least
    // 1000 frames.
    if (c.frames >= 1000) {
      // A sine's RMS is its amplitude over the square root of two.
      for (int ch = 0; ch < pcm.channels; ++ch) {
        // For example, an amplitude of 0.5 gives about 0.354; the hiss and codec loss must fit
        // within 0.02.
        EXPECT_NEAR(Rms(pcm, ch), c.amps[static_cast<std::size_t>(ch)] / std::sqrt(2.0), 0.02) << ch;
      }
    }
  }
}

TEST(DecodeOgg, MoreThanTwoChannelsKeepFrontLeftAndRight) {
  // Three channels are left, centre, right: a silent centre must not
  // become the right channel.
  const Bytes file = EncodeOgg(44100, {0.5f, 0.0f, 0.5f}, 8000);
  PcmData pcm;
  ASSERT_TRUE(DecodeOggBytes(file, pcm));
  // Three channels come out as two, and both must carry the 0.5 sine at an RMS of about 0.35; a
  // silent centre taken as right would fail the check.
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.FrameCount(), 8000u);
  EXPECT_GT(Rms(pcm, 0), 0.3);
  EXPECT_GT(Rms(pcm, 1), 0.3);
}

TEST(DecodeOgg, GarbageAndBrokenHeadersAreRejected) {
  std::mt19937 rng(7);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  const Bytes file = EncodeOgg(44100, {0.5f}, 4410);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"random bytes", noise},
      {"only the first page", Bytes(file.begin(), file.begin() + 58)},
      {"a WAV", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", Samples16({1, 2}))})},
  };
  for (const auto& [name, bytes] : cases) {
    PcmData pcm;
    EXPECT_FALSE(DecodeOggBytes(bytes, pcm)) << name;
    // A rejected stream leaves no samples behind.
    EXPECT_TRUE(pcm.samples.empty()) << name;
  }
}

TEST(DecodeOgg, TruncatedStreamKeepsWhatDecoded) {
  // Long enough for several audio pages after the codec headers.
  constexpr std::size_t kFrames = 5 * 44100;
  const Bytes file = EncodeOgg(44100, {0.5f}, kFrames);
  PcmData pcm;
  // With half the bytes, more than a quarter of the frames must survive, but not all of them.
  ASSERT_TRUE(DecodeOggBytes(Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2)), pcm));
  EXPECT_GT(pcm.FrameCount(), kFrames / 4);
  EXPECT_LT(pcm.FrameCount(), kFrames);
}

TEST(DecodeOgg, DamagedPagesInTheMiddleAreSkipped) {
  const Bytes file = EncodeOgg(44100, {0.5f}, 88200);
  Bytes damaged = file;
  // Flipping bytes breaks a page's checksum: the page is lost as a hole and
  // decoding goes on after it.
  for (std::size_t i = file.size() / 2; i < file.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
  PcmData pcm;
  ASSERT_TRUE(DecodeOggBytes(damaged, pcm));
  // The 64-byte hole may cost a page, but over 66150 of the 88200 frames must come through, and
  // never more than 88200.
  EXPECT_GT(pcm.FrameCount(), 88200u * 3 / 4);
  EXPECT_LE(pcm.FrameCount(), 88200u);
  // Samples stay within -1..1 despite the damage.
  for (float v : pcm.samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
}

TEST(DecodeOgg, PrefixesAndBitFlipsNeverCrash) {
  const Bytes file = EncodeOgg(22050, {0.5f, 0.5f}, 3 * 22050);
  PcmData full;
  ASSERT_TRUE(DecodeOggBytes(file, full));
  // Steps of a 150th of the size give about 151 prefixes, from empty up to the whole file.
  for (std::size_t n = 0; n <= file.size(); n += file.size() / 150) {
    PcmData pcm;
    DecodeOggBytes(Bytes(file.begin(), file.begin() + static_cast<long>(n)), pcm);
    // A prefix may fail or decode in part, but it never yields more frames than the whole file.
    EXPECT_LE(pcm.FrameCount(), full.FrameCount()) << n;
  }
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes flipped = file;
    // Each round flips one random bit in each of four random bytes.
    for (int k = 0; k < 4; ++k) flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    PcmData pcm;
    if (DecodeOggBytes(flipped, pcm)) {
      // Success must mean at least one frame and no more than kMaxSoundFrames.
      EXPECT_GT(pcm.FrameCount(), 0u);
      EXPECT_LE(pcm.FrameCount(), platform::kMaxSoundFrames);
    }
  }
}

// ---- Conversion ------------------------------------------------------------

PcmData Pcm(int rate, int channels, std::vector<float> samples) {
  PcmData pcm;
  pcm.rate = rate;
  pcm.channels = channels;
  pcm.samples = std::move(samples);
  return pcm;
}

TEST(ConvertPcm, LengthFollowsTheRateChange) {
  struct Case {
    int in_rate, out_rate;
    std::size_t in_frames, out_frames;
  };
  const std::vector<Case> cases = {
      {44100, 44100, 1000, 1000}, {22050, 44100, 1000, 2000}, {44100, 48000, 44100, 48000},
      {48000, 44100, 480, 441},   {11025, 48000, 3, 13},      {8000, 48000, 1, 6},
  };
  for (const Case& c : cases) {
    // Mono input at 0.25, converted to the output rate without looping.
    const Sound s = ConvertPcm(Pcm(c.in_rate, 1, std::vector<float>(c.in_frames, 0.25f)), c.out_rate, false);
    // The output length scales by out_rate / in_rate: 480 frames at 48000 to 44100 give 441, 1
    // frame at 8000 to 48000 gives 6, and 3 frames at 11025 to 48000 (13.06) give 13.
    EXPECT_EQ(s.FrameCount(), c.out_frames) << c.in_rate << "->" << c.out_rate;
    EXPECT_EQ(s.rate, c.out_rate);
    // A constant input must stay constant, so interpolation adds no ripple at either end.
    for (float v : s.frames) ASSERT_FLOAT_EQ(v, 0.25f);
  }
}

TEST(ConvertPcm, MonoBecomesBothSidesAndStereoKeepsThem) {
  const Sound mono = ConvertPcm(Pcm(8000, 1, {0.1f, -0.2f}), 8000, false);
  // Each mono sample is written to both the left and right sides.
  EXPECT_EQ(mono.frames, (std::vector<float>{0.1f, 0.1f, -0.2f, -0.2f}));
  const Sound stereo = ConvertPcm(Pcm(8000, 2, {0.1f, 0.3f, -0.2f, -0.4f}), 8000, true);
  EXPECT_EQ(stereo.frames, (std::vector<float>{0.1f, 0.3f, -0.2f, -0.4f}));
  // The third argument becomes the Sound's looping flag.
  EXPECT_TRUE(stereo.looping);
}

TEST(ConvertPcm, LoopInterpolatesAcrossItsWrap) {
  const PcmData two = Pcm(1, 1, {0.0f, 1.0f});
  const Sound loop = ConvertPcm(two, 2, true);
  // Doubling 1 Hz to 2 Hz places a midpoint between each pair. When looped, the last frame blends
  // frame 1 with frame 0 across the wrap, giving 0.5; played once, it holds the final value 1.
  EXPECT_EQ(loop.frames, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f}));
  const Sound once = ConvertPcm(two, 2, false);
  EXPECT_EQ(once.frames, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(ConvertPcm, UnusableInputGivesAnEmptySound) {
  // No samples at all.
  EXPECT_EQ(ConvertPcm(PcmData{}, 48000, false).FrameCount(), 0u);
  // An output rate of 0.
  EXPECT_EQ(ConvertPcm(Pcm(8000, 1, {0.5f}), 0, false).FrameCount(), 0u);
  // An input rate of 0.
  EXPECT_EQ(ConvertPcm(Pcm(0, 1, {0.5f}), 48000, false).FrameCount(), 0u);
  // Three channels, which ConvertPcm rejects even though DecodeOgg folds them down to two.
  EXPECT_EQ(ConvertPcm(Pcm(8000, 3, {0.5f, 0.5f, 0.5f}), 48000, false).FrameCount(), 0u);
}

TEST(ConvertPcm, LengthIsCapped) {
  // One second at 1 Hz is enough input to ask for more than the cap.
  const Sound s = ConvertPcm(Pcm(1, 1, std::vector<float>(1000, 0.0f)), 48000, false);
  // 1000 frames at 1 Hz raised to 48000 Hz would be 48 million frames, so the output stops at
  // kMaxSoundFrames.
  EXPECT_EQ(s.FrameCount(), platform::kMaxSoundFrames);
}

// ---- Mixer -----------------------------------------------------------------

SoundRef Constant(float value, std::size_t frames, bool looping = false) {
  auto s = std::make_shared<Sound>();
  s->rate = 48000;
  s->looping = looping;
  // `frames` counts stereo frames, so the vector holds two values per frame, both equal to
  // `value`.
  s->frames.assign(2 * frames, value);
  return s;
}

std::vector<float> MixFrames(Mixer& mixer, int frames) {
  // The buffer is filled with 123 so any sample Mix fails to write shows up; with no voices, Mix
  // must write 0.
  std::vector<float> out(2 * static_cast<std::size_t>(frames), 123.0f);
  mixer.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, ChannelsAreNumberedFromOne) {
  Mixer mixer;
  // Channel numbers start at 1 and rise by one per call.
  EXPECT_EQ(mixer.AllocateChannel(), 1);
  EXPECT_EQ(mixer.AllocateChannel(), 2);
  EXPECT_EQ(mixer.AllocateChannel(), 3);
}

TEST(Mixer, SilenceWithoutVoices) {
  Mixer mixer;
  for (float v : MixFrames(mixer, 64)) ASSERT_EQ(v, 0.0f);
}

TEST(Mixer, TwoVoicesSum) {
  Mixer mixer;
  mixer.PlayFree(Constant(0.25f, 100));
  mixer.PlayFree(Constant(-0.5f, 100));
  // 0.25 and -0.5 sum to -0.25 on every sample.
  for (float v : MixFrames(mixer, 100)) ASSERT_FLOAT_EQ(v, -0.25f);
}

TEST(Mixer, EightFullScaleVoicesAreLimitedInsteadOfWrapping) {
  for (float level : {1.0f, -1.0f}) {
    Mixer mixer;
    const SoundRef bang = Constant(level, 256);
    // The same SoundRef played eight times makes eight separate voices.
    for (int i = 0; i < 8; ++i) mixer.PlayFree(bang);
    EXPECT_EQ(mixer.VoiceCount(), 8u);
    // A sum of 8 comes out just under full scale, with its sign.
    for (float v : MixFrames(mixer, 256)) ASSERT_NEAR(v, 0.999f * level, 1e-6);
  }
}

TEST(Mixer, LoopRepeatsSeamlesslyAcrossOddMixSizes) {
  constexpr std::size_t kLength = 10;
  auto ramp = std::make_shared<Sound>();
  ramp->looping = true;
  for (std::size_t i = 0; i < kLength; ++i) {
    // The left side ramps up and the right side ramps down, so a wrong position or a swapped side
    // shows up.
    ramp->frames.push_back(0.05f * static_cast<float>(i));
    ramp->frames.push_back(-0.05f * static_cast<float>(i));
  }
  Mixer mixer;
  mixer.Play(ramp, mixer.AllocateChannel());
  std::vector<float> all;
  // The mix sizes sum to 83 frames, or 8.3 loops, so the wrap falls inside calls at several
  // different points.
  for (int size : {7, 13, 1, 29, 3, 10, 20}) {
    const std::vector<float> part = MixFrames(mixer, size);
    all.insert(all.end(), part.begin(), part.end());
  }
  for (std::size_t i = 0; i < all.size() / 2; ++i) {
    // Output frame i must equal ramp frame i mod 10.
    ASSERT_EQ(all[2 * i], ramp->frames[2 * (i % kLength)]) << i;
    ASSERT_EQ(all[2 * i + 1], ramp->frames[2 * (i % kLength) + 1]) << i;
  }
  // The looping voice is never dropped.
  EXPECT_EQ(mixer.VoiceCount(), 1u);
}

TEST(Mixer, NewSoundOnAChannelReplacesTheOld) {
  Mixer mixer;
  const int channel = mixer.AllocateChannel();
  mixer.Play(Constant(0.5f, 100, true), channel);
  // The first sound is advanced so that the replacement happens mid-play.
  MixFrames(mixer, 10);
  mixer.Play(Constant(0.125f, 100, true), channel);
  EXPECT_EQ(mixer.VoiceCount(), 1u);
  // Only the new 0.125 is heard, exactly, so the old 0.5 voice is gone rather than summed.
  for (float v : MixFrames(mixer, 50)) ASSERT_EQ(v, 0.125f);
}

TEST(Mixer, OneShotEndsAndIsDropped) {
  Mixer mixer;
  mixer.PlayFree(Constant(0.5f, 10));
  const std::vector<float> out = MixFrames(mixer, 16);
  // 10 frames make 20 interleaved samples of 0.5, and zeros follow for the remaining 6 frames.
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 20 ? 0.5f : 0.0f) << i;
  EXPECT_EQ(mixer.VoiceCount(), 0u);
}

TEST(Mixer, OneShotEndingExactlyAtABufferEdgeIsDropped) {
  Mixer mixer;
  mixer.PlayFree(Constant(0.5f, 32));
  // Exactly 32 frames are consumed, and the voice must go in this same Mix call.
  MixFrames(mixer, 32);
  EXPECT_EQ(mixer.VoiceCount(), 0u);
}

TEST(Mixer, FreeVoicesOverlapEvenFromOneSound) {
  Mixer mixer;
  const SoundRef shot = Constant(0.1f, 40);
  const int a = mixer.PlayFree(shot);
  MixFrames(mixer, 20);
  // A second free voice from the same SoundRef gets its own channel number.
  const int b = mixer.PlayFree(shot);
  EXPECT_NE(a, b);
  // Free voices are numbered from kFreeChannelBase upward.
  EXPECT_GE(a, Mixer::kFreeChannelBase);
  EXPECT_EQ(mixer.VoiceCount(), 2u);
  const std::vector<float> out = MixFrames(mixer, 40);
  // Both sound for 20 frames, then only the second for 20 more.
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], i < 40 ? 0.2f : 0.1f) << i;
}

TEST(Mixer, NullOrEmptySoundIsSilent) {
  Mixer mixer;
  // A null or frameless sound gives channel 0 and adds no voice.
  EXPECT_EQ(mixer.PlayFree(nullptr), 0);
  EXPECT_EQ(mixer.PlayFree(std::make_shared<Sound>()), 0);
  mixer.Play(nullptr, mixer.AllocateChannel());
  EXPECT_EQ(mixer.VoiceCount(), 0u);
}

TEST(Mixer, FloodDropsOldestOneShotsAndKeepsTheMusic) {
  Mixer mixer;
  mixer.Play(Constant(0.0f, 1000, true), mixer.AllocateChannel());
  // 200 one-shots alternate between 0 and 0.001, each long enough to outlast the flood.
  for (int i = 0; i < 200; ++i) mixer.PlayFree(Constant(0.001f * static_cast<float>(i % 2), 1000));
  EXPECT_EQ(mixer.VoiceCount(), Mixer::kMaxVoices);
  // Only the newest one-shots are left: 63 of them, alternating 0 and 0.001.
  const std::vector<float> out = MixFrames(mixer, 1);
  // Of the newest 63, indices 137 to 199, the 32 odd ones give 0.001 each, so the sum is 0.032.
  EXPECT_NEAR(out[0], 0.001f * 32, 1e-5);
  // The music still plays after every one-shot is gone.
  MixFrames(mixer, 1000);
  // After 1000 frames every one-shot has ended, while the looping music remains.
  EXPECT_EQ(mixer.VoiceCount(), 1u);
}

TEST(Mixer, GameAndAudioThreadsShareIt) {
  Mixer mixer;
  const int music = mixer.AllocateChannel();
  mixer.Play(Constant(0.1f, 777, true), music);
  // The test takes no lock around Mix, PlayFree or Play while both threads run.
  std::thread audio([&mixer] {
    std::vector<float> out(2 * 512);
    for (int i = 0; i < 2000; ++i) {
      mixer.Mix(out.data(), 512);
      // Every mixed sample must stay within -1..1 while voices are added and replaced.
      for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    mixer.PlayFree(Constant(0.5f, 300 + static_cast<std::size_t>(i % 7)));
    // Replaces the music on its channel every 100 iterations, during mixing.
    if (i % 100 == 0) mixer.Play(Constant(0.1f, 500, true), music);
  }
  audio.join();
  EXPECT_LE(mixer.VoiceCount(), Mixer::kMaxVoices);
  // The looping music keeps at least one voice alive.
  EXPECT_GE(mixer.VoiceCount(), 1u);
}

// ---- The device --------------------------------------------------------------

TEST(SdlAudio, DummyDevicePullsFromTheMixer) {
  // An overwrite flag of 0 keeps any audio driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Mixer mixer;
  platform::SdlAudio audio;
  int rate = 0;
  // Start reports the device's rate through `rate`.
  ASSERT_TRUE(audio.Start(mixer, rate)) << audio.Error();
  EXPECT_GT(rate, 0);
  // The mixer is told the device rate.
  EXPECT_EQ(mixer.OutputRate(), rate);
  int again = 0;
  // A second Start succeeds and reports the same rate.
  EXPECT_TRUE(audio.Start(mixer, again));
  EXPECT_EQ(again, rate);

  // Lock and Unlock bracket the change, since the device thread may be inside Mix.
  audio.Lock();
  mixer.PlayFree(Constant(0.5f, 256));
  audio.Unlock();
  // The device thread plays the short sound to its end; the deadline only
  // keeps a broken device from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (mixer.VoiceCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The sound has played to its end and its voice has been dropped.
  EXPECT_EQ(mixer.VoiceCount(), 0u);
}

}  // namespace

// Streamed music against an independent oracle: the whole file decoded here
// with libvorbisfile straight, sharing nothing with the streamer.

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "assets/ogg_encoder.h"
#include "platform/music_stream.h"
#include "platform/sound.h"
#include "platform/stream_feeder.h"

// Counts allocations per thread, to show the mixer never allocates.
namespace {
// Only the operator new below increments this. Being thread_local, it ignores allocations made on
// other threads, such as a feeder's. It is never reset, so a test compares a reading taken before
// the code it watches with one taken after.
thread_local std::size_t allocations_on_this_thread = 0;
}  // namespace

// The pair is malloc and free underneath, which GCC cannot see through
// once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global operator new for the whole test binary, so each plain new on any thread is
// counted on that thread. A zero-byte request asks malloc for one byte, because malloc(0) may
// return null, and that null would be taken as failure and thrown as std::bad_alloc.
void* operator new(std::size_t size) {
  ++allocations_on_this_thread;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both deletes call free to match the malloc in operator new. The sized form is replaced too, so
// sized deallocations also reach free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using platform::Mixer;
using platform::MusicStream;
using platform::Sound;
using platform::SoundRef;
using Bytes = std::vector<std::uint8_t>;

// ---- Fixtures --------------------------------------------------------------

struct Encoded {
  Bytes bytes;
  // How many leading bytes of the file hold the Vorbis headers; NoAudioAfterTheHeadersIsNoStream
  // keeps exactly that prefix and replaces the audio after it.
  std::size_t header_bytes = 0;
};

// A chord with a little noise, different on each side, so a frame out of
// place or a swapped side shows.
Encoded EncodeMusic(int rate, int channels, long frames) {
  // Interleaved: frame i of channel c sits at i * channels + c. Both factors are widened to size_t
  // before they are multiplied.
  std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  std::uint32_t noise = 7;
  for (long i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // A linear congruential step. Its top 16 bits divided by 65536 lie in [0, 1), so the hiss lies
    // in [-0.03, 0.03) and is the same on every channel of a frame.
    noise = noise * 1103515245u + 12345u;
    const double hiss = static_cast<double>(noise >> 16) / 65536.0 * 0.06 - 0.03;
    for (int c = 0; c < channels; ++c) {
      // Channel 0 carries 330 Hz and channel 1 carries 440 Hz, both over a shared 97 Hz tone. The
      // peak stays under 0.3 + 0.1 + 0.03 = 0.43, so nothing clips.
      const double v = 0.3 * std::sin(2 * std::numbers::pi * (330.0 + 110.0 * c) * t) + 0.1 * std::sin(2 * std::numbers::pi * 97.0 * t) + hiss;
      samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(v);
    }
  }
  const assets::EncodedOgg ogg = assets::EncodeOggVorbis(samples, channels, rate, 0.3f, 77);
  // The encoder's bytes are copied into a Bytes vector, and header_bytes is passed through
  // unchanged.
  return Encoded{Bytes(ogg.bytes.begin(), ogg.bytes.end()), ogg.header_bytes};
}

// A cursor over an in-memory file, handed to libvorbisfile as its data source through the
// callbacks below.
struct OracleReader {
  const Bytes* bytes;
  std::size_t at;
};

// Works like fread: it returns the number of whole elements read and never a partial one. With 10
// bytes left, size 4 and count 5, n is 2, so eight bytes are copied and the cursor moves 8. A size
// of 0 returns 0 without dividing.
std::size_t OracleRead(void* dst, std::size_t size, std::size_t count, void* source) {
  auto* r = static_cast<OracleReader*>(source);
  const std::size_t left = r->bytes->size() - r->at;
  const std::size_t n = size == 0 ? 0 : std::min(count, left / size);
  if (n > 0) std::memcpy(dst, r->bytes->data() + r->at, n * size);
  r->at += n * size;
  return n;
}

// Works like fseek, with SEEK_END measured from the file size. A target before 0 or past the end
// fails with -1 and leaves the cursor where it was; seeking exactly to the end is allowed.
int OracleSeek(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<OracleReader*>(source);
  const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(r->at)
                                                                      : static_cast<long long>(r->bytes->size());
  const long long to = base + offset;
  if (to < 0 || to > static_cast<long long>(r->bytes->size())) return -1;
  r->at = static_cast<std::size_t>(to);
  return 0;
}

// The current cursor, as ftell would report it.
long OracleTell(void* source) { return static_cast<long>(static_cast<OracleReader*>(source)->at); }

// The whole file as stereo frames, read once from start to end; holes are
// skipped. claimed is the length the file states.
struct Oracle {
  int rate = 0;
  std::vector<float> frames;  // interleaved stereo
  // The length in frames that the stream's positions state, summed over all links by ov_pcm_total.
  // Once pages are damaged, this can exceed the number of frames that actually decode.
  long long claimed = 0;
  // Two floats per frame, so this is the frame count.
  std::size_t Count() const { return frames.size() / 2; }
};

Oracle DecodeWhole(const Bytes& bytes) {
  Oracle o;
  OracleReader reader{&bytes, 0};
  OggVorbis_File file;
  // No close callback is given, because the reader lives on this stack frame. If opening fails,
  // the Oracle comes back with rate 0 and no frames.
  if (ov_open_callbacks(&reader, &file, nullptr, 0, ov_callbacks{OracleRead, OracleSeek, nullptr, OracleTell}) != 0) {
    return o;
  }
  o.rate = static_cast<int>(ov_info(&file, -1)->rate);
  o.claimed = ov_pcm_total(&file, -1);
  const int channels = ov_info(&file, -1)->channels;
  while (true) {
    float** pcm = nullptr;
    int link = 0;
    // Each call reads at most 1000 frames. pcm points at one array per channel inside the decoder
    // and stays valid only until the next read.
    const long got = ov_read_float(&file, &pcm, 1000, &link);
    // A hole marks where damaged data was dropped. Reading goes on past it, so the oracle holds
    // only the audio that decodes.
    if (got == OV_HOLE) continue;
    // Zero means end of file and any other negative value is an error; both end the loop.
    if (got <= 0) break;
    for (long i = 0; i < got; ++i) {
      o.frames.push_back(pcm[0][i]);
      // Mono is copied to both sides to match the mixer's stereo output. Any channel after the
      // second is ignored.
      o.frames.push_back(pcm[channels > 1 ? 1 : 0][i]);
    }
  }
  // Frees the decoder's state. With no close callback, the in-memory bytes are left untouched.
  ov_clear(&file);
  return o;
}

std::shared_ptr<MusicStream> OpenStream(const Bytes& file, int output_rate, bool looping,
                                        std::size_t buffer_frames = 4096) {
  // A copy is made because a successful Open takes the bytes over and empties them, as
  // ShorterThanTheStreamingLengthIsLeftToTheWholeDecoder shows, and the caller's file must stay
  // whole.
  Bytes bytes = file;
  // The 0 is the shortest length in frames that Open will stream, so no file here is refused for
  // being short.
  return MusicStream::Open(bytes, output_rate, looping, 0, buffer_frames);
}

SoundRef AsSound(std::shared_ptr<MusicStream> stream) {
  // looping() and output_rate() are read before the move on the last line, because the moved-from
  // pointer is null afterwards.
  auto sound = std::make_shared<Sound>();
  sound->looping = stream->looping();
  sound->rate = stream->output_rate();
  sound->stream = std::move(stream);
  return sound;
}

// Pulls frames from the mixer in the given chunk sizes (cycled), letting
// the decoder fill before each pull, as the feeder thread would.
std::vector<float> Pull(Mixer& mixer, MusicStream& stream, std::size_t frames,
                        const std::vector<int>& chunks = {441, 1000, 7, 2048, 333}) {
  std::vector<float> out;
  std::vector<float> part;
  std::size_t k = 0;
  while (out.size() / 2 < frames) {
    // Chunk sizes cycle, and the last chunk is cut to what remains. For 1500 frames the chunks are
    // 441, 1000, 7, and then 2048 cut to 52.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(chunks[k++ % chunks.size()]),
                                                frames - out.size() / 2);
    // Filling before each mix stands in for the feeder thread, so the ring is topped up whenever
    // the mixer asks for frames.
    stream.Fill();
    // The buffer is prefilled with 99, a value the music never reaches, so any frame that Mix
    // leaves unwritten fails the comparison.
    part.assign(2 * n, 99.0f);
    mixer.Mix(part.data(), static_cast<int>(n));
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// ---- Looping -------------------------------------------------------------------

struct LoopCase {
  int rate;
  int channels;
  long frames;
};

TEST(MusicStream, LoopsSampleExactAgainstAWholeDecode) {
  // The output rate equals the source rate, so no resampling happens and samples must match bit
  // for bit. The mono case also checks that the one channel is copied onto both sides.
  for (const LoopCase& c : {LoopCase{44100, 2, 30000}, LoopCase{22050, 1, 12345}}) {
    const Encoded file = EncodeMusic(c.rate, c.channels, c.frames);
    const Oracle whole = DecodeWhole(file.bytes);
    ASSERT_EQ(whole.Count(), static_cast<std::size_t>(c.frames));
    auto stream = OpenStream(file.bytes, c.rate, true);
    ASSERT_NE(stream, nullptr);
    Mixer mixer;
    mixer.SetOutputRate(c.rate);
    const int channel = mixer.AllocateChannel();
    mixer.Play(AsSound(stream), channel);

    // Two and a half loops: 30000 frames gives 75000, so the stream wraps twice and stops partway
    // into a third pass.
    const std::size_t total = whole.Count() * 5 / 2;
    const std::vector<float> out = Pull(mixer, *stream, total);
    for (std::size_t i = 0; i < total; ++i) {
      const std::size_t j = i % whole.Count();
      ASSERT_EQ(out[2 * i], whole.frames[2 * j]) << c.rate << " frame " << i;
      ASSERT_EQ(out[2 * i + 1], whole.frames[2 * j + 1]) << c.rate << " frame " << i;
    }
    EXPECT_EQ(mixer.VoiceCount(), 1u);
    // FramesPlayed keeps counting across wraps rather than restarting at each loop.
    EXPECT_EQ(mixer.FramesPlayed(channel), static_cast<std::int64_t>(total));
  }
}

// The source played as a loop, resampled by plain linear interpolation at
// source position i * in / out, worked in double.
float Resampled(const Oracle& whole, std::size_t i, int out_rate, int side) {
  // For 22050 to 48000 at i = 100, position is 45.9375, so a = 45 and t = 0.9375. Both a and a + 1
  // wrap modulo the loop length, so the last frame blends with the first across the loop point.
  const double position = static_cast<double>(i) * whole.rate / out_rate;
  const std::size_t a = static_cast<std::size_t>(position);
  const double t = position - static_cast<double>(a);
  const double x = whole.frames[2 * (a % whole.Count()) + static_cast<std::size_t>(side)];
  const double y = whole.frames[2 * ((a + 1) % whole.Count()) + static_cast<std::size_t>(side)];
  return static_cast<float>(x + (y - x) * t);
}

TEST(MusicStream, ResamplesToTheDeviceRateAcrossTheWrap) {
  struct Case {
    int rate, channels, out_rate;
  };
  // The cases cover mono upsampled, stereo downsampled and stereo upsampled.
  for (const Case& c : {Case{22050, 1, 48000}, Case{48000, 2, 44100}, Case{44100, 2, 48000}}) {
    const Encoded file = EncodeMusic(c.rate, c.channels, 9000);
    const Oracle whole = DecodeWhole(file.bytes);
    auto stream = OpenStream(file.bytes, c.out_rate, true);
    ASSERT_NE(stream, nullptr);
    Mixer mixer;
    mixer.SetOutputRate(c.out_rate);
    mixer.Play(AsSound(stream), mixer.AllocateChannel());
    // Two and a half loops at the device rate.
    const std::size_t total = whole.Count() * 5 / 2 * static_cast<std::size_t>(c.out_rate) /
                              static_cast<std::size_t>(c.rate);
    const std::vector<float> out = Pull(mixer, *stream, total);
    for (std::size_t i = 0; i < total; ++i) {
      for (int side = 0; side < 2; ++side) {
        // Float rounding of the weight and of the blend, no more.
        ASSERT_NEAR(out[2 * i + static_cast<std::size_t>(side)], Resampled(whole, i, c.out_rate, side), 2e-6)
            << c.rate << "->" << c.out_rate << " frame " << i << " side " << side;
      }
    }
  }
}

TEST(MusicStream, OneShotPlaysToItsEndAndTheVoiceGoes) {
  const Encoded file = EncodeMusic(44100, 2, 10000);
  const Oracle whole = DecodeWhole(file.bytes);
  auto stream = OpenStream(file.bytes, 44100, false);
  ASSERT_NE(stream, nullptr);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.PlayFree(AsSound(stream));
  // 12000 frames outrun the 10000 in the file, so the last 2000 must be 0.0, neither music nor the
  // 99 sentinel. A one-shot voice that has finished is then dropped from the mixer.
  const std::vector<float> out = Pull(mixer, *stream, 12000);
  for (std::size_t i = 0; i < 12000; ++i) {
    const float left = i < whole.Count() ? whole.frames[2 * i] : 0.0f;
    ASSERT_EQ(out[2 * i], left) << i;
  }
  EXPECT_TRUE(stream->Finished());
  EXPECT_EQ(mixer.VoiceCount(), 0u);
}

// ---- Damage, underrun, restart ----------------------------------------------------

TEST(MusicStream, DamagePlaysAsSilenceAndTheLoopKeepsItsLength) {
  const Encoded file = EncodeMusic(44100, 2, 4 * 44100);
  const Oracle intact = DecodeWhole(file.bytes);
  Bytes flipped = file.bytes;
  // Flips 200 bytes starting at the middle of the byte range with XOR 0x5A.
  for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 200; ++i) flipped[i] ^= 0x5A;
  const Oracle damaged = DecodeWhole(flipped);
  // The damage really loses audio, and the file still claims its length.
  ASSERT_LT(damaged.Count() + 1000, intact.Count());
  ASSERT_EQ(damaged.claimed, static_cast<long long>(intact.Count()));

  auto stream = OpenStream(flipped, 44100, true);
  ASSERT_NE(stream, nullptr);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.Play(AsSound(stream), mixer.AllocateChannel());
  // The loop period is the length the file claims, not the shorter length that actually decodes.
  const std::size_t period = intact.Count();
  const std::vector<float> out = Pull(mixer, *stream, period + 44100);
  // Whatever the damage decodes to, every sample must be finite and within [-1, 1].
  for (float v : out) ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
  // Before the damage: the music as it is.
  for (std::size_t i = 0; i < 44100; ++i) ASSERT_EQ(out[2 * i], intact.frames[2 * i]) << i;
  // As much silence as audio was lost, inside the first pass.
  std::size_t silent = 0;
  // A bool adds as 0 or 1, so this counts the frames silent on both sides during the first pass.
  for (std::size_t i = 0; i < period; ++i) silent += out[2 * i] == 0.0f && out[2 * i + 1] == 0.0f;
  EXPECT_GE(silent, intact.Count() - damaged.Count());
  // The second pass starts on time, at the top again.
  for (std::size_t i = 0; i < 44100; ++i) ASSERT_EQ(out[2 * (period + i)], intact.frames[2 * i]) << i;
}

TEST(MusicStream, TruncatedFileLoopsOverWhatIsThere) {
  const Encoded file = EncodeMusic(44100, 2, 4 * 44100);
  // The first half of the bytes, cut wherever that falls, possibly inside a page.
  const Bytes half(file.bytes.begin(), file.bytes.begin() + static_cast<long>(file.bytes.size() / 2));
  const Oracle whole = DecodeWhole(half);
  // More than a second must still decode, or the loop check below would prove little.
  ASSERT_GT(whole.Count(), 44100u);
  auto stream = OpenStream(half, 44100, true);
  ASSERT_NE(stream, nullptr);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.Play(AsSound(stream), mixer.AllocateChannel());
  // Two passes plus 100 frames. Every output frame must equal frame i modulo the decoded length,
  // so the loop period is what decodes and no silence pads it.
  const std::vector<float> out = Pull(mixer, *stream, 2 * whole.Count() + 100);
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    ASSERT_EQ(out[2 * i], whole.frames[2 * (i % whole.Count())]) << i;
  }
}

TEST(MusicStream, NoAudioAfterTheHeadersIsNoStream) {
  const Encoded file = EncodeMusic(44100, 2, 44100);
  // A fixed seed makes the garbage the same on every run.
  std::mt19937 rng(3);
  Bytes garbage(file.bytes.begin(), file.bytes.begin() + static_cast<long>(file.header_bytes));
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<std::uint8_t>(rng()));
  // The three inputs are valid headers followed by random bytes, an empty input, and only the
  // first 40 bytes of the file.
  for (const Bytes& bad : {garbage, Bytes{}, Bytes(file.bytes.begin(), file.bytes.begin() + 40)}) {
    Bytes bytes = bad;
    EXPECT_EQ(MusicStream::Open(bytes, 44100, true), nullptr);
    EXPECT_EQ(bytes, bad) << "a failed open keeps the caller's bytes";
  }
}

TEST(MusicStream, ShorterThanTheStreamingLengthIsLeftToTheWholeDecoder) {
  const Encoded file = EncodeMusic(44100, 2, 1000);
  Bytes bytes = file.bytes;
  // The file has 1000 frames. A minimum of 1001 refuses it and leaves the bytes alone, while a
  // minimum of exactly 1000 accepts it, so the bound is inclusive.
  EXPECT_EQ(MusicStream::Open(bytes, 44100, true, 1001), nullptr);
  EXPECT_EQ(bytes, file.bytes);
  EXPECT_NE(MusicStream::Open(bytes, 44100, true, 1000), nullptr);
  EXPECT_TRUE(bytes.empty()) << "the stream took the bytes over";
}

TEST(MusicStream, UnderrunIsSilenceAndTheMusicResumesWhereItStopped) {
  const Encoded file = EncodeMusic(44100, 2, 20000);
  const Oracle whole = DecodeWhole(file.bytes);
  auto stream = OpenStream(file.bytes, 44100, true, 4096);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->BufferedFrames(), 4096u) << "loading fills the ring and no more";
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.Play(AsSound(stream), mixer.AllocateChannel());
  // A one-shot under it shows the dry music costs nothing else.
  auto tone = std::make_shared<Sound>();
  tone->frames.assign(2 * 6000, 0.25f);
  // The tone adds 0.25 to every frame it covers, so each expected value is the music plus 0.25.
  mixer.PlayFree(tone);

  std::vector<float> dry(2 * 6000, 99.0f);
  mixer.Mix(dry.data(), 6000);  // no fill: the ring runs out after 4096
  // Past frame 4096 the music contributes 0, not stale frames or the sentinel, while the tone
  // keeps playing.
  for (std::size_t i = 0; i < 6000; ++i) {
    const float music = i < 4096 ? whole.frames[2 * i] : 0.0f;
    ASSERT_EQ(dry[2 * i], music + 0.25f) << i;
  }
  // After refilling, playback resumes at frame 4096, where the ring ran dry, rather than skipping
  // the 1904 frames the dry spell lasted. The tone ended within the first 6000 frames, so only
  // music remains.
  const std::vector<float> after = Pull(mixer, *stream, 3000);
  for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(after[2 * i], whole.frames[2 * (4096 + i)]) << i;
}

TEST(MusicStream, PlayingAgainStartsOverAndMovesTheVoice) {
  const Encoded file = EncodeMusic(44100, 2, 20000);
  const Oracle whole = DecodeWhole(file.bytes);
  auto stream = OpenStream(file.bytes, 44100, true);
  ASSERT_NE(stream, nullptr);
  const SoundRef music = AsSound(stream);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  const int first = mixer.AllocateChannel();
  const int second = mixer.AllocateChannel();
  mixer.Play(music, first);
  Pull(mixer, *stream, 15000);
  EXPECT_EQ(mixer.FramesPlayed(first), 15000);

  // Playing the same Sound on another channel restarts it there. The first channel then reports -1
  // for no voice, the second starts at 0, and the voice count stays 1.
  mixer.Play(music, second);
  EXPECT_EQ(mixer.VoiceCount(), 1u);
  EXPECT_EQ(mixer.FramesPlayed(first), -1);
  EXPECT_EQ(mixer.FramesPlayed(second), 0);
  const std::vector<float> out = Pull(mixer, *stream, 5000);
  // Checks the right side against frame 0 onward of the file, confirming the restart rewound the
  // stream rather than continuing from 15000.
  for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(out[2 * i + 1], whole.frames[2 * i + 1]) << i;
}

// ---- Threads and the audio thread's manners ------------------------------------------

TEST(MusicStream, MixNeverAllocates) {
  const Encoded file = EncodeMusic(44100, 2, 20000);
  auto stream = OpenStream(file.bytes, 44100, true);
  ASSERT_NE(stream, nullptr);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.Play(AsSound(stream), mixer.AllocateChannel());
  auto loud = std::make_shared<Sound>();
  loud->frames.assign(2 * 3000, 0.9f);
  // Eight voices at 0.9 sum far past 1.0. Each lasts 3000 frames, so they end within the 20 rounds
  // of 1024, and their removal falls inside the counted mixes.
  for (int i = 0; i < 8; ++i) mixer.PlayFree(loud);  // the limiter works and voices end
  std::vector<float> out(2 * 1024);
  for (int round = 0; round < 20; ++round) {
    // Fill runs outside the counted window; only Mix is required not to allocate.
    stream->Fill();
    const std::size_t before = allocations_on_this_thread;
    mixer.Mix(out.data(), 1024);
    ASSERT_EQ(allocations_on_this_thread, before) << round;
  }
  // Once the one-shots end, only the looping music is left.
  EXPECT_EQ(mixer.VoiceCount(), 1u);
}

// Frames that are silent on both sides, taken out: what is left of a run
// with dry spells is the music without them.
std::vector<float> WithoutSilence(const std::vector<float>& frames) {
  std::vector<float> kept;
  // Frames that are exactly 0 on both sides are dropped. A trailing odd float is ignored because
  // of the i + 1 bound.
  for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
    if (frames[i] == 0.0f && frames[i + 1] == 0.0f) continue;
    kept.push_back(frames[i]);
    kept.push_back(frames[i + 1]);
  }
  return kept;
}

TEST(MusicStream, FeederThreadKeepsTheAudioThreadSupplied) {
  const Encoded file = EncodeMusic(44100, 2, 30000);
  const Oracle whole = DecodeWhole(file.bytes);
  // A 2048-frame ring is small enough that the audio thread may outrun the feeder.
  auto stream = OpenStream(file.bytes, 44100, true, 2048);
  ASSERT_NE(stream, nullptr);
  Mixer mixer;
  mixer.SetOutputRate(44100);
  mixer.Play(AsSound(stream), mixer.AllocateChannel());
  std::vector<float> heard;
  {
    // The feeder is given a 1 ms period and the stream to keep filled. The braces end its lifetime
    // right after the audio thread joins, before heard is read.
    platform::StreamFeeder feeder(std::chrono::milliseconds(1));
    feeder.Add(stream);
    // 300 blocks of 256 frames, with a 200 µs pause after each, make 76800 frames. That is several
    // loops of the 30000-frame file, with gaps the ring may not cover.
    std::thread audio([&] {
      std::vector<float> out(2 * 256);
      heard.reserve(2 * 256 * 300);
      for (int i = 0; i < 300; ++i) {
        mixer.Mix(out.data(), 256);
        heard.insert(heard.end(), out.begin(), out.end());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    audio.join();
  }
  // Underruns insert silence at unpredictable points. Silence is therefore removed from both what
  // was heard and the looped oracle, and what is left must match in order.
  const std::vector<float> music = WithoutSilence(heard);
  std::vector<float> looped;
  while (looped.size() < heard.size()) looped.insert(looped.end(), whole.frames.begin(), whole.frames.end());
  const std::vector<float> expected = WithoutSilence(looped);
  ASSERT_GT(music.size(), heard.size() / 4) << "the feeder kept up at least a little";
  for (std::size_t i = 0; i < music.size(); ++i) ASSERT_EQ(music[i], expected[i]) << i;
}

}  // namespace

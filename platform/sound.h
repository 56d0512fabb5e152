#pragma once
// Sounds, channels and the mixer. Short sounds are decoded and converted to
// the output format (stereo float at the device rate) when they are loaded;
// long music streams, decoded ahead of the audio thread into a ring buffer.
// Either way the audio thread only adds samples.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "limiter.h"
#include "music_stream.h"

namespace platform {

// Longest sound kept, in frames (ten minutes at 48 kHz). A few bytes of
// Ogg can claim hours of audio; this bounds the memory a file can cost.
inline constexpr std::size_t kMaxSoundFrames = 600 * 48000;

// Oggs at least this long (at their own rate) stream instead of being
// decoded whole at load.
inline constexpr std::size_t kStreamFromFrames = 5 * 44100;

struct Sound {
  int rate = 0;               // frames a second
  std::vector<float> frames;  // interleaved stereo, -1..1; empty when streamed
  bool looping = false;
  // Set for streamed music, which plays as one voice at a time: playing it
  // again moves it and starts it over.
  std::shared_ptr<MusicStream> stream;

  std::size_t FrameCount() const { return frames.size() / 2; }
  bool Playable() const { return stream != nullptr || FrameCount() > 0; }
};
using SoundRef = std::shared_ptr<const Sound>;

// Decoded but not yet converted: interleaved samples at the file's rate.
struct PcmData {
  int rate = 0;
  int channels = 0;  // 1 or 2
  std::vector<float> samples;

  std::size_t FrameCount() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Decoders straight from bytes in memory. Return false on anything that is
// not a file they can play (out is then empty); never read past the buffer.
// WAV: plain PCM, 8-bit unsigned or 16-bit signed, mono or stereo.
bool DecodeWav(const std::uint8_t* data, std::size_t size, PcmData& out);
// Ogg Vorbis: holes in the stream are skipped; more than two channels keep
// the front left and right; a stream that yields no audio is a failure.
bool DecodeOgg(const std::uint8_t* data, std::size_t size, PcmData& out);
// To stereo at the given rate (linear interpolation; a looping sound
// interpolates across its wrap). Empty when pcm or the rate is unusable.
Sound ConvertPcm(const PcmData& pcm, int output_rate, bool looping);
// The same; stereo already at the output rate is taken over without a copy,
// which spares a long piece of music a second buffer while it loads.
Sound ConvertPcm(PcmData&& pcm, int output_rate, bool looping);

// The voices that are sounding and the channels they play on. Plain code: a
// test drives Mix directly; the audio device calls it from its own thread.
class Mixer {
 public:
  static constexpr int kFreeChannelBase = 1 << 20;
  // A flood of one-shot sounds drops the oldest of them beyond this.
  static constexpr std::size_t kMaxVoices = 64;

  Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void SetOutputRate(int rate) {
    output_rate_ = rate;
    limiter_.SetRate(rate);
  }
  int OutputRate() const { return output_rate_; }

  // A channel for one voice at a time.
  int AllocateChannel();
  // Starts sound on channel, replacing what that channel played. A channel
  // of 0 or below plays on a free channel. A null or empty sound does
  // nothing, so a sound that failed to load is silence.
  void Play(const SoundRef& sound, int channel);
  // Starts sound as a new voice of its own, overlapping every other one.
  // Gives the voice's channel, or 0 for a null or empty sound.
  int PlayFree(const SoundRef& sound);

  // Adds every voice into out (frames stereo frames, overwritten), passes
  // the sum through the limiter, and drops voices that ended. A streamed
  // voice whose ring has run dry adds silence and goes on where it was.
  void Mix(float* out, int frames);
  std::size_t VoiceCount() const;
  // Frames the voice on channel has been mixed for since it started (loops
  // and dry spells included), or -1 when the channel is silent.
  std::int64_t FramesPlayed(int channel) const;
  float LimiterGain() const;

 private:
  struct Voice {
    SoundRef sound;
    std::size_t position = 0;
    int channel = 0;
    std::int64_t played = 0;
    bool ended = false;
  };

  void StartVoice(const SoundRef& sound, int channel);
  void StopStreamVoice(const MusicStream& stream);
  static void MixVoice(Voice& voice, float* out, std::size_t count);

  mutable std::mutex mutex_;  // held only for list edits and one Mix call
  std::vector<Voice> voices_;
  // Sounds of voices that ended in Mix; released by the game thread so the
  // audio thread never frees memory.
  std::vector<SoundRef> retired_;
  std::vector<SoundRef> releasing_;  // game thread only: freed after unlocking
  Limiter limiter_;  // audio thread, under mutex_
  int output_rate_ = 48000;
  int next_channel_ = 1;
  int next_free_channel_ = kFreeChannelBase;
};

}  // namespace platform

#include <algorithm>
#include <climits>

#include "sound.h"

namespace platform {

Mixer::Mixer() {
  // Room for every voice up front: the game thread never allocates while it
  // holds the lock, and the audio thread never allocates at all.
  voices_.reserve(kMaxVoices + 1);
  retired_.reserve(kMaxVoices + 1);
  releasing_.reserve(2 * kMaxVoices + 3);
}

int Mixer::AllocateChannel() {
  if (next_channel_ >= kFreeChannelBase) return 0;  // a program would need a million channels
  return next_channel_++;
}

void Mixer::Play(const SoundRef& sound, int channel) {
  if (channel <= 0) {
    PlayFree(sound);
    return;
  }
  StartVoice(sound, channel);
}

int Mixer::PlayFree(const SoundRef& sound) {
  if (!sound || !sound->Playable()) return 0;
  const int channel = next_free_channel_;
  next_free_channel_ = next_free_channel_ == INT_MAX ? kFreeChannelBase : next_free_channel_ + 1;
  StartVoice(sound, channel);
  return channel;
}

void Mixer::StopStreamVoice(const MusicStream& stream) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto same = std::find_if(voices_.begin(), voices_.end(),
                             [&stream](const Voice& v) { return v.sound->stream.get() == &stream; });
    if (same == voices_.end()) return;
    releasing_.push_back(std::move(same->sound));
    voices_.erase(same);
  }
  releasing_.clear();
}

void Mixer::StartVoice(const SoundRef& sound, int channel) {
  if (!sound || !sound->Playable()) return;
  if (sound->stream) {
    // Out of the mix before it starts over: the rewind rewrites the ring
    // the audio thread reads, and may take a moment to decode.
    StopStreamVoice(*sound->stream);
    sound->stream->Rewind();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SoundRef& ended : retired_) releasing_.push_back(std::move(ended));
    retired_.clear();

    auto same = std::find_if(voices_.begin(), voices_.end(),
                             [channel](const Voice& v) { return v.channel == channel; });
    if (same != voices_.end()) {
      releasing_.push_back(std::move(same->sound));
      voices_.erase(same);
    }
    if (voices_.size() >= kMaxVoices) {
      // The oldest one-shot goes first; music on its channel keeps playing
      // through a flood of effects unless nothing but loops is left.
      auto victim = std::find_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.sound->looping; });
      if (victim == voices_.end()) victim = voices_.begin();
      releasing_.push_back(std::move(victim->sound));
      voices_.erase(victim);
    }
    voices_.push_back(Voice{sound, 0, channel});
  }
  releasing_.clear();
}

void Mixer::MixVoice(Voice& voice, float* out, std::size_t count) {
  voice.played += static_cast<std::int64_t>(count);
  if (MusicStream* stream = voice.sound->stream.get()) {
    const std::size_t got = stream->MixInto(out, count);
    if (got < count && stream->Finished()) voice.ended = true;
    return;
  }
  const std::vector<float>& src = voice.sound->frames;
  const std::size_t length = voice.sound->FrameCount();
  std::size_t done = 0;
  while (done < count && voice.position < length) {
    const std::size_t run = std::min(count - done, length - voice.position);
    const float* in = src.data() + 2 * voice.position;
    float* dst = out + 2 * done;
    for (std::size_t i = 0; i < 2 * run; ++i) dst[i] += in[i];
    done += run;
    voice.position += run;
    if (voice.position == length && voice.sound->looping) voice.position = 0;
  }
  if (voice.position >= length) voice.ended = true;
}

void Mixer::Mix(float* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  const std::size_t count = static_cast<std::size_t>(frames);
  std::fill(out, out + 2 * count, 0.0f);

  std::lock_guard<std::mutex> lock(mutex_);
  for (Voice& voice : voices_) MixVoice(voice, out, count);

  std::size_t kept = 0;
  for (Voice& voice : voices_) {
    if (!voice.ended) {
      if (&voices_[kept] != &voice) voices_[kept] = std::move(voice);
      ++kept;
    } else {
      retired_.push_back(std::move(voice.sound));
    }
  }
  voices_.resize(kept);

  // Voices are summed in float; a loud pile-up is turned down rather than
  // clipped, and the clamp only guards against what the limiter lets by.
  limiter_.Process(out, count);
  for (std::size_t i = 0; i < 2 * count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::size_t Mixer::VoiceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return voices_.size();
}

std::int64_t Mixer::FramesPlayed(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Voice& voice : voices_) {
    if (voice.channel == channel) return voice.played;
  }
  return -1;
}

float Mixer::LimiterGain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limiter_.Gain();
}

}  // namespace platform

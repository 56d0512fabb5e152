// The game's own explosion piled up over its own music, through the mixer:
// no sample reaches full scale, and the music outside the burst is the
// music alone, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/limiter.h"
#include "platform/sound.h"

namespace {

using platform::Mixer;
using platform::SoundRef;

constexpr int kRate = 44100;
constexpr std::size_t kChunk = 1024;  // what a device asks for at a time

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

SoundRef LoadExplosion() {
  const std::vector<std::uint8_t> bytes = ReadFile(std::string(SCROLL_DIR) + "/data/se.wav");
  platform::PcmData pcm;
  if (!platform::DecodeWav(bytes.data(), bytes.size(), pcm)) return nullptr;
  return std::make_shared<platform::Sound>(platform::ConvertPcm(pcm, kRate, false));
}

SoundRef LoadMusic(std::shared_ptr<platform::MusicStream>& stream) {
  std::vector<std::uint8_t> bytes = ReadFile(std::string(SCROLL_DIR) + "/data/sbg.ogg");
  stream = platform::MusicStream::Open(bytes, kRate, true);
  if (!stream) return nullptr;
  auto sound = std::make_shared<platform::Sound>();
  sound->looping = true;
  sound->stream = stream;
  return sound;
}

struct Burst {
  const char* name;
  int voices;
  int groups;  // started this many game frames apart, voices / groups each
};

// Music for a second, then the burst, then three seconds more.
std::vector<float> Play(const Burst* burst, const SoundRef& explosion) {
  std::shared_ptr<platform::MusicStream> stream;
  const SoundRef music = LoadMusic(stream);
  if (!music) return {};
  Mixer mixer;
  mixer.SetOutputRate(kRate);
  mixer.Play(music, mixer.AllocateChannel());
  std::vector<float> out;
  std::vector<float> chunk(2 * kChunk);
  const std::size_t frame_of_game = kRate / 60;
  for (std::size_t done = 0; done < 4 * kRate; done += kChunk) {
    if (burst != nullptr && done >= kRate) {
      // Each group starts at the first chunk after its game frame.
      const std::size_t since = done - kRate;
      for (int g = 0; g < burst->groups; ++g) {
        const std::size_t at = static_cast<std::size_t>(g) * frame_of_game;
        if (at <= since && since < at + kChunk) {
          for (int v = 0; v < burst->voices / burst->groups; ++v) mixer.PlayFree(explosion);
        }
      }
    }
    stream->Fill();
    mixer.Mix(chunk.data(), static_cast<int>(kChunk));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

TEST(ExplosionBurst, NeverReachesFullScaleAndLeavesTheMusicAlone) {
  const SoundRef explosion = LoadExplosion();
  ASSERT_NE(explosion, nullptr) << "data/se.wav from the asset generator";
  const std::vector<float> music = Play(nullptr, explosion);
  ASSERT_FALSE(music.empty()) << "data/sbg.ogg from the asset generator";

  for (const Burst& burst : {Burst{"eight at once", 8, 1}, Burst{"sixteen at once (a ram)", 16, 1},
                             Burst{"sixteen over two frames", 16, 2}}) {
    const std::vector<float> mixed = Play(&burst, explosion);
    ASSERT_EQ(mixed.size(), music.size());
    const std::size_t start = (kRate + kChunk - 1) / kChunk * kChunk;  // the chunk the burst starts in
    const std::size_t end =
        start + explosion->FrameCount() + static_cast<std::size_t>(kRate / 60 * burst.groups) + kChunk;
    const std::size_t recovered = end + static_cast<std::size_t>(platform::Limiter::kRecoverySeconds * kRate);

    std::size_t full_scale = 0;
    float loudest = 0.0f;
    for (float v : mixed) {
      full_scale += std::fabs(v) >= 1.0f;
      loudest = std::max(loudest, std::fabs(v));
    }
    EXPECT_EQ(full_scale, 0u) << burst.name;
    // The ceiling, give or take the rounding of one multiply.
    EXPECT_LE(loudest, platform::Limiter::kCeiling * (1.0f + 1e-6f)) << burst.name;
    // The burst is really loud: without the limiter the sum would clip.
    double unlimited_peak = 0.0;
    for (std::size_t i = 2 * start; i < 2 * end && i < music.size(); ++i) {
      const double bang = i / 2 >= start && i / 2 - start < explosion->FrameCount()
                              ? explosion->frames[2 * (i / 2 - start) + i % 2] * (burst.voices / burst.groups)
                              : 0.0;
      unlimited_peak = std::max(unlimited_peak, std::fabs(music[i] + bang));
    }
    EXPECT_GT(unlimited_peak, 2.0) << burst.name;
    std::cout << burst.name << ": loudest sample " << loudest << ", peak of the plain sum " << unlimited_peak
              << ", samples at full scale " << full_scale << "\n";

    for (std::size_t i = 0; i < 2 * start; ++i) ASSERT_EQ(mixed[i], music[i]) << burst.name << " before, " << i;
    for (std::size_t i = 2 * recovered; i < mixed.size(); ++i) {
      ASSERT_EQ(mixed[i], music[i]) << burst.name << " after, frame " << i / 2;
    }
  }
}

}  // namespace

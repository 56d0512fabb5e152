// The master limiter, through the mixer, against hand-worked numbers and a
// plain model written here in double.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "platform/limiter.h"
#include "platform/sound.h"

namespace {

using platform::Limiter;
using platform::Mixer;
using platform::Sound;
using platform::SoundRef;

constexpr int kRate = 48000;

SoundRef Samples(std::vector<float> stereo) {
  auto s = std::make_shared<Sound>();
  s->rate = kRate;
  s->frames = std::move(stereo);
  return s;
}

std::vector<float> Noise(std::size_t frames, float amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pick(-amplitude, amplitude);
  std::vector<float> out(2 * frames);
  for (float& v : out) v = pick(rng);
  return out;
}

std::vector<float> MixAll(Mixer& mixer, std::size_t frames) {
  std::vector<float> out(2 * frames);
  // Odd pieces, as a device asks.
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(frames - done, 317);
    mixer.Mix(out.data() + 2 * done, static_cast<int>(n));
    done += n;
  }
  return out;
}

TEST(Limiter, UnderTheCeilingTheSumPassesBitForBit) {
  // Three voices whose sum peaks near 0.99 but never past the ceiling.
  const std::vector<float> a = Noise(5000, 0.5f, 1), b = Noise(5000, 0.3f, 2), c = Noise(5000, 0.19f, 3);
  Mixer mixer;
  mixer.SetOutputRate(kRate);
  for (const auto& v : {a, b, c}) mixer.PlayFree(Samples(v));
  const std::vector<float> out = MixAll(mixer, 5000);
  float loudest = 0.0f;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float sum = ((0.0f + a[i]) + b[i]) + c[i];  // the mixer's order of adding
    ASSERT_LE(std::fabs(sum), Limiter::kCeiling);
    loudest = std::max(loudest, std::fabs(sum));
    ASSERT_EQ(out[i], sum) << i;
  }
  EXPECT_GT(loudest, 0.9f);
  EXPECT_EQ(mixer.LimiterGain(), 1.0f);

  // Right up to the ceiling, on either side.
  Mixer close;
  close.SetOutputRate(kRate);
  close.PlayFree(Samples({0.5f, -0.5f, 0.5f, -0.5f}));
  close.PlayFree(Samples({0.498f, -0.498f, 0.499f, -0.499f}));
  const std::vector<float> edge = MixAll(close, 2);
  EXPECT_EQ(edge, (std::vector<float>{0.5f + 0.498f, -0.5f - 0.498f, 0.5f + 0.499f, -0.5f - 0.499f}));
  EXPECT_EQ(close.LimiterGain(), 1.0f);
}

TEST(Limiter, HandWorkedStepDownHoldAndRelease) {
  // Two voices of 1.0 for 100 frames, then one of 0.5 alone.
  Mixer mixer;
  mixer.SetOutputRate(kRate);
  std::vector<float> loud(2 * 100, 1.0f);
  mixer.PlayFree(Samples(loud));
  mixer.PlayFree(Samples(loud));
  std::vector<float> tail(2 * 30000, 0.5f);
  tail.insert(tail.begin(), 2 * 100, 0.0f);
  mixer.PlayFree(Samples(tail));
  const std::vector<float> out = MixAll(mixer, 30100);

  // The sum of 2 comes out at the ceiling from its first frame.
  const double low = 0.999 / 2.0;
  for (std::size_t i = 0; i < 100; ++i) ASSERT_NEAR(out[2 * i], 0.999, 1e-6) << i;
  // Hold: 10 ms at 48 kHz, 480 frames, at the low gain.
  for (std::size_t i = 100; i < 580; ++i) ASSERT_NEAR(out[2 * i], 0.5 * low, 1e-6) << i;
  // Release: the distance to 1 shrinks by exp(-1 / (50 ms * 48 kHz)) a frame.
  const double per_frame = std::exp(-1.0 / 2400.0);
  for (std::size_t k : {1u, 100u, 2400u, 9000u}) {
    const double gain = 1.0 - (1.0 - low) * std::pow(per_frame, static_cast<double>(k));
    EXPECT_NEAR(out[2 * (579 + k)], 0.5 * gain, 2e-5) << k;
  }
  // Back to exactly 1 within the recovery time: the music is untouched.
  const std::size_t recovered = 100 + static_cast<std::size_t>(Limiter::kRecoverySeconds * kRate);
  for (std::size_t i = recovered; i < 30100; ++i) ASSERT_EQ(out[2 * i], 0.5f) << i;
  EXPECT_EQ(mixer.LimiterGain(), 1.0f);
}

// The limiter as a plain loop in double, for a signal of any shape.
std::vector<double> ModelLimiter(const std::vector<double>& in, int rate) {
  std::vector<double> out(in.size());
  double gain = 1.0;
  long hold = 0;
  const long hold_frames = static_cast<long>(0.010 * rate);
  const double per_frame = std::exp(-1.0 / (0.050 * rate));
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    const double peak = std::max(std::fabs(in[i]), std::fabs(in[i + 1]));
    if (hold > 0) {
      --hold;
    } else {
      gain = 1.0 - (1.0 - gain) * per_frame;
      if (1.0 - gain < 1e-4) gain = 1.0;
    }
    // A frame as loud as the gain allows, or louder, sets the gain for
    // itself and starts the hold again.
    if (peak > 0.999 && 0.999 / peak <= gain) {
      gain = 0.999 / peak;
      hold = hold_frames;
    }
    out[i] = in[i] * gain;
    out[i + 1] = in[i + 1] * gain;
  }
  return out;
}

TEST(Limiter, FollowsThePlainModelThroughBursts) {
  // Quiet noise with two loud bursts of rising and falling level.
  std::vector<float> signal = Noise(40000, 0.3f, 9);
  for (std::size_t i = 0; i < 40000; ++i) {
    const double t = static_cast<double>(i);
    const double burst = 4.0 * std::exp(-std::pow((t - 8000.0) / 1500.0, 2)) +
                         2.0 * std::exp(-std::pow((t - 20000.0) / 400.0, 2));
    signal[2 * i] *= static_cast<float>(1.0 + burst);
    signal[2 * i + 1] *= static_cast<float>(1.0 + burst);
  }
  Mixer mixer;
  mixer.SetOutputRate(kRate);
  mixer.PlayFree(Samples(signal));
  const std::vector<float> out = MixAll(mixer, 40000);
  const std::vector<double> model = ModelLimiter(std::vector<double>(signal.begin(), signal.end()), kRate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], model[i], 1e-4) << i;
    ASSERT_LE(std::fabs(out[i]), Limiter::kCeiling * 1.000001f) << i;
  }
}

}  // namespace

#pragma once
// The mixer's master limiter. While the mix stays within kCeiling it does
// nothing at all (the samples pass bit for bit); a louder frame pulls the
// gain down at once, so no sample reaches full scale, and the gain holds a
// moment and then glides back to 1. Plain code with no allocation: it runs
// on the audio thread.

#include <cstddef>

namespace platform {

class Limiter {
 public:
  // The loudest a sample leaves the limiter (about -0.01 dB).
  static constexpr float kCeiling = 0.999f;
  static constexpr double kHoldSeconds = 0.010;
  // Time constant of the glide back to 1.
  static constexpr double kReleaseSeconds = 0.050;
  // The gain snaps to 1 once this close, 80 dB below the signal: the glide
  // ends, and so does any effect on the mix.
  static constexpr float kSnap = 1e-4f;
  // The longest the gain takes from any depth back to exactly 1 after the
  // last loud frame: the hold, then the glide from 1 - gain to kSnap.
  static constexpr double kRecoverySeconds = 0.48;

  explicit Limiter(int rate = 48000) { SetRate(rate); }
  void SetRate(int rate);

  // Limits frames interleaved stereo frames in place.
  void Process(float* stereo, std::size_t frames);
  float Gain() const { return gain_; }

 private:
  float gain_ = 1.0f;
  float release_ = 0.0f;  // per frame: what is left of the distance to 1
  std::size_t hold_frames_ = 0;
  std::size_t hold_left_ = 0;
};

}  // namespace platform

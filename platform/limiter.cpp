#include "limiter.h"

#include <algorithm>
#include <cmath>

namespace platform {

void Limiter::SetRate(int rate) {
  const double frames_per_second = rate > 0 ? rate : 48000;
  release_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * frames_per_second)));
  hold_frames_ = static_cast<std::size_t>(kHoldSeconds * frames_per_second);
}

void Limiter::Process(float* stereo, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    float* frame = stereo + 2 * i;
    const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
    if (gain_ == 1.0f && peak <= kCeiling) continue;
    float gain = gain_;
    if (hold_left_ > 0) {
      --hold_left_;
    } else {
      gain = 1.0f - (1.0f - gain) * release_;
      if (1.0f - gain < kSnap) gain = 1.0f;
    }
    // Instant attack: this very frame comes out at the ceiling. A frame
    // that needs the gain as low as it is starts the hold again.
    const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;
    if (needed <= gain) {
      gain = needed;
      hold_left_ = hold_frames_;
    }
    gain_ = gain;
    frame[0] *= gain;
    frame[1] *= gain;
  }
}

}  // namespace platform

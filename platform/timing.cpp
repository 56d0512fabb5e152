#include "timing.h"

#include <cmath>

namespace platform {

MillisClock::MillisClock(std::int64_t boot_us) : boot_ms_(boot_us / 1000), start_(StartFor(boot_ms_)) {}

std::int32_t MillisClock::StartFor(std::int64_t boot_ms) {
  std::int64_t folded = (boot_ms - 1) % kLargestStart;
  if (folded < 0) folded += kLargestStart;
  return static_cast<std::int32_t>(folded + 1);
}

std::int32_t MillisClock::Read(std::int64_t now_us) const {
  const std::int64_t elapsed_ms = now_us / 1000 - boot_ms_;
  // Wraps like the 32-bit count it stands for.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(start_) +
                                                               static_cast<std::uint64_t>(elapsed_ms)));
}

void FramePacer::SetRate(int hz) {
  if (hz == hz_) return;
  hz_ = hz;
  started_ = false;
}

std::int64_t FramePacer::NextShowTime(std::int64_t now_ms) {
  if (!started_ || now_ms > due_ms_) {
    started_ = true;
    second_start_ms_ = now_ms;
    slot_ = 0;
    due_ms_ = now_ms;
  }
  const std::int64_t show_at = due_ms_;
  ++slot_;
  // hz slots make exactly one second: start the next one from there, which
  // keeps the products small however long the schedule runs.
  if (slot_ == hz_) {
    second_start_ms_ += 1000;
    slot_ = 0;
  }
  due_ms_ = second_start_ms_ + static_cast<std::int64_t>(slot_) * 1000 / hz_;
  return show_at;
}

bool TimerRateUsable(double hz) { return hz >= kSlowestTimerHz && hz <= kFastestTimerHz; }

std::int64_t TickTimer::TicksAt(std::int64_t now_us) const {
  if (now_us <= start_us_) return 0;
  return static_cast<std::int64_t>(std::floor(static_cast<double>(now_us - start_us_) * hz_ / 1e6));
}

std::int64_t TickTimer::TickTime(std::int64_t n) const {
  return start_us_ + static_cast<std::int64_t>(std::ceil(static_cast<double>(n) * 1e6 / hz_));
}

std::int64_t TickTimer::WaitDeadline(std::int64_t now_us) const {
  if (TicksAt(now_us) > acknowledged_) return now_us;
  std::int64_t deadline = TickTime(acknowledged_ + 1);
  // Guard against the rounding of TickTime landing a hair before the tick.
  while (TicksAt(deadline) <= acknowledged_) ++deadline;
  return deadline;
}

std::int64_t TickTimer::Acknowledge(std::int64_t now_us) {
  acknowledged_ = TicksAt(now_us);
  return acknowledged_;
}

}  // namespace platform

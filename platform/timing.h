#pragma once
// The millisecond clock, frame pacing and the tick timer, in plain code over
// a microsecond clock.

#include <cstdint>

namespace platform {

// The millisecond clock the games read, a signed 32-bit count. It starts at
// a value taken from the boot clock, so that it differs from run to run, but
// folded into [1, 2^30): the boot clock itself, cut to 32 bits, reads
// negative on a machine that has been up for 25 to 50 days, and a game that
// waits for the clock to pass 0 would wait for weeks. From that start it
// counts real milliseconds, so it stays positive for more than 12 days of
// play and then wraps as a 32-bit count does.
class MillisClock {
 public:
  // The largest start; the smallest is 1.
  static constexpr std::int64_t kLargestStart = (std::int64_t{1} << 30) - 1;

  // boot_us: the backend's clock when the platform comes up.
  explicit MillisClock(std::int64_t boot_us);
  std::int32_t Read(std::int64_t now_us) const;
  // Where a clock that comes up at boot_ms starts: boot_ms itself while it
  // lies in [1, 2^30), otherwise folded into that range.
  static std::int32_t StartFor(std::int64_t boot_ms);

 private:
  std::int64_t boot_ms_;
  std::int32_t start_;
};

// "Show the frame" waits for the next of `hz` slots a second on the
// millisecond clock: slot n lies floor(n * 1000 / hz) ms after the start of
// the schedule, which at 60 Hz makes them 16, 17 and 17 ms apart in turn. A
// show that comes after its slot restarts the schedule from the present
// instead of catching up.
class FramePacer {
 public:
  // Rates whose slots lie at least a millisecond apart, as the clock counts.
  static constexpr int kSlowestHz = 1;
  static constexpr int kFastestHz = 1000;
  static bool RateUsable(int hz) { return hz >= kSlowestHz && hz <= kFastestHz; }

  // hz must be usable (RateUsable).
  explicit FramePacer(int hz = 60) : hz_(hz) {}
  // A new rate starts a new schedule at the next show; the same rate keeps it.
  void SetRate(int hz);
  int Rate() const { return hz_; }

  // Returns the millisecond at which the frame may be shown; the caller
  // sleeps until then. now_ms is the clock reading at the call.
  std::int64_t NextShowTime(std::int64_t now_ms);

 private:
  int hz_;
  bool started_ = false;
  std::int64_t second_start_ms_ = 0;  // the schedule's start, moved on by whole seconds
  int slot_ = 0;                      // of the next show, within that second
  std::int64_t due_ms_ = 0;
};

// Rates a TickTimer can keep: every tick time must fit the microsecond
// clock, and ticks closer than a microsecond could never be told apart.
inline constexpr double kSlowestTimerHz = 0.001;
inline constexpr double kFastestTimerHz = 1'000'000.0;
// False for 0, negative, NaN, infinite and out-of-range rates.
bool TimerRateUsable(double hz);

// Ticks `hz` times a second from its start. A wait returns once the timer
// has ticked since the previous wait returned.
class TickTimer {
 public:
  // hz must be usable (TimerRateUsable).
  TickTimer(double hz, std::int64_t start_us) : hz_(hz), start_us_(start_us) {}

  std::int64_t TicksAt(std::int64_t now_us) const;
  // The microsecond of tick number n.
  std::int64_t TickTime(std::int64_t n) const;
  // When the wait that begins at now_us may return.
  std::int64_t WaitDeadline(std::int64_t now_us) const;
  // Marks that a wait returned at now_us; gives the ticks counted so far.
  std::int64_t Acknowledge(std::int64_t now_us);

 private:
  double hz_;
  std::int64_t start_us_;
  std::int64_t acknowledged_ = 0;
};

}  // namespace platform

#pragma once
// Frame pacing and the 60 Hz timer, in plain code over a microsecond clock.

#include <cstdint>

namespace platform {

// "Show the frame" waits for the next of 60 slots a second, 16, 17 and 17
// ms apart in turn, on the millisecond clock. A show that comes after its
// slot restarts the schedule from the present instead of catching up.
class FramePacer {
 public:
  // Returns the millisecond at which the frame may be shown; the caller
  // sleeps until then. now_ms is the clock reading at the call.
  std::int64_t NextShowTime(std::int64_t now_ms);

 private:
  static constexpr int kSteps[3] = {16, 17, 17};
  bool started_ = false;
  std::int64_t due_ms_ = 0;
  int step_ = 0;
};

// Ticks `hz` times a second from its start. A wait returns once the timer
// has ticked since the previous wait returned.
class TickTimer {
 public:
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

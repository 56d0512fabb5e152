// Frame pacing on the real clock: 600 shows in a row, as a game makes them,
// against the 16/17/17 ms schedule. Reported as counters (milliseconds).

#include <benchmark/benchmark.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "platform/platform.h"

namespace {

// The real monotonic clock and real sleeps, nothing on screen.
class RealClockBackend final : public platform::Backend {
 public:
  bool OpenDisplay(const platform::DisplayMode&, std::string&) override { return true; }
  void Present(const platform::Canvas&) override { shown_at.push_back(NowMicros()); }
  void HideMousePointer() override {}
  void PumpEvents(platform::Keyboard&) override {}
  std::int64_t NowMicros() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
  }
  void SleepUntilMicros(std::int64_t deadline) override {
    timespec until{static_cast<time_t>(deadline / 1'000'000), static_cast<long>((deadline % 1'000'000) * 1000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  bool StartAudio(platform::Mixer&, int&) override { return false; }
  void StopAudio() override {}
  void LockAudio() override {}
  void UnlockAudio() override {}

  std::vector<std::int64_t> shown_at;
};

void FramePacingRealClock(benchmark::State& state) {
  constexpr int kShows = 600;
  for (auto _ : state) {
    RealClockBackend backend;
    platform::Platform platform(backend);
    platform.OpenDisplay(64, 64, 0, 60);
    for (int i = 0; i < kShows; ++i) platform.ShowFrame();

    const auto& t = backend.shown_at;
    double sum = 0, sum_sq = 0, worst_deviation = 0;
    static constexpr int kSchedule[3] = {16, 17, 17};
    for (std::size_t i = 1; i < t.size(); ++i) {
      const double interval_ms = static_cast<double>(t[i] - t[i - 1]) / 1000.0;
      sum += interval_ms;
      sum_sq += interval_ms * interval_ms;
      // Where the schedule puts show i, counted from the first show.
      std::int64_t due_ms = 0;
      for (std::size_t k = 0; k < i; ++k) due_ms += kSchedule[k % 3];
      const double deviation = std::abs(static_cast<double>(t[i] - t[0]) / 1000.0 - static_cast<double>(due_ms));
      worst_deviation = std::max(worst_deviation, deviation);
    }
    const double n = static_cast<double>(t.size() - 1);
    const double mean = sum / n;
    state.counters["mean_ms"] = mean;
    state.counters["stddev_ms"] = std::sqrt(std::max(0.0, sum_sq / n - mean * mean));
    state.counters["worst_deviation_ms"] = worst_deviation;
  }
}
BENCHMARK(FramePacingRealClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Frame pacing on the real clock: 600 shows in a row, as a game makes them,
// each after a real frame has been composed, against the schedule of
// "show the frame". Reported as counters, in milliseconds. The schedule's
// own intervals (16, 17, 17 at 60 Hz) are not all equal: their spread,
// schedule_stddev_ms, is the floor that the measured stddev_ms sits on.
//
// Arg 0: nothing between shows; 1: an arena frame composed between shows;
// 2: the arena's own loop, which also waits for its 60 Hz timer each frame.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "arena_layout.h"
#include "arena_shooter/game.h"
#include "platform/platform.h"

namespace {

constexpr int kShows = 600;
constexpr int kRefreshHz = 60;

// The real monotonic clock and real sleeps, nothing on screen.
class RealClockBackend final : public platform::Backend {
 public:
  bool OpenDisplay(const platform::DisplayMode&, std::string&) override { return true; }
  void Present(const platform::Canvas&) override { shown_at.push_back(NowMicros()); }
  void HideMousePointer() override {}
  void PumpEvents(platform::Keyboard&) override {}
  void WaitForInput(std::int64_t deadline) override { SleepUntilMicros(deadline); }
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

// A frame of play as the arena draws it: its sprites from the generated
// files, twenty enemies and fifty shots laid out the same way every frame.
struct ArenaFrame {
  explicit ArenaFrame(platform::Platform& p) : game(p) {
    bench_support::SetUpArena(p, game);
    layout = bench_support::MakeArenaLayout(game, 20, 50);
  }

  void Compose() {
    bench_support::PlaceArenaLayout(game, layout);
    game.platform.ClearScreen();
    arena::ComposeFrame(game);
  }

  arena::Game game;
  bench_support::ArenaLayout layout;
};

struct Spread {
  double mean = 0;
  double stddev = 0;
};

Spread SpreadOf(const std::vector<double>& intervals) {
  Spread s;
  for (double v : intervals) s.mean += v;
  s.mean /= static_cast<double>(intervals.size());
  for (double v : intervals) s.stddev += (v - s.mean) * (v - s.mean);
  s.stddev = std::sqrt(s.stddev / static_cast<double>(intervals.size()));
  return s;
}

// Slot n of the schedule, in ms from its start: floor(n * 1000 / hz).
std::int64_t SlotMs(std::int64_t n) { return n * 1000 / kRefreshHz; }

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one_minute = -1;
  in >> one_minute;
  return one_minute;
}

void FramePacingRealClock(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RealClockBackend backend;
    platform::Platform platform(backend);
    platform.OpenDisplay(800, 600, 0, kRefreshHz);
    ArenaFrame frame(platform);
    platform::TimerRef timer = platform.CreateTimer(60.0);
    double compose_us = 0;
    for (int i = 0; i < kShows; ++i) {
      if (mode >= 1) {
        const std::int64_t before = backend.NowMicros();
        frame.Compose();
        compose_us += static_cast<double>(backend.NowMicros() - before);
      }
      platform.ShowFrame();
      if (mode == 2) platform.WaitTimer(*timer);
    }

    const auto& t = backend.shown_at;
    std::vector<double> measured, scheduled;
    for (std::size_t i = 1; i < t.size(); ++i) {
      const auto n = static_cast<std::int64_t>(i);
      measured.push_back(static_cast<double>(t[i] - t[i - 1]) / 1000.0);
      scheduled.push_back(static_cast<double>(SlotMs(n) - SlotMs(n - 1)));
    }
    // Longer than the longest scheduled interval by a millisecond or more:
    // that show missed its slot, and the schedule restarted from it.
    const double longest_planned = *std::max_element(scheduled.begin(), scheduled.end());
    const auto late =
        std::count_if(measured.begin(), measured.end(), [&](double v) { return v >= longest_planned + 1.0; });
    const Spread got = SpreadOf(measured);
    const Spread planned = SpreadOf(scheduled);
    state.counters["mean_ms"] = got.mean;
    state.counters["stddev_ms"] = got.stddev;
    state.counters["schedule_mean_ms"] = planned.mean;
    state.counters["schedule_stddev_ms"] = planned.stddev;
    state.counters["shortest_ms"] = *std::min_element(measured.begin(), measured.end());
    state.counters["longest_ms"] = *std::max_element(measured.begin(), measured.end());
    state.counters["late_intervals"] = static_cast<double>(late);
    state.counters["compose_ms"] = mode >= 1 ? compose_us / kShows / 1000.0 : 0.0;
    state.counters["load_1min"] = LoadAverage();
  }
}
BENCHMARK(FramePacingRealClock)
    ->ArgName("composed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

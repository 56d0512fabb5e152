#pragma once
// A draw timed against the memory operation that bounds it (a memset for a
// clear, a memcpy of the same bytes for a copy). The two alternate within
// every iteration, so a busy machine slows both alike and their ratio holds
// where the absolute times wander.

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench_support {

// The benchmark's own time is the draw's (register it with UseManualTime);
// the counters give the baseline's time and draw / baseline.
template <class Draw, class Baseline>
void TimeAgainstBaseline(benchmark::State& state, Draw&& draw, Baseline&& baseline) {
  using Clock = std::chrono::steady_clock;
  double draw_seconds = 0.0;
  double baseline_seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    baseline();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    draw();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double this_draw = std::chrono::duration<double>(t2 - t1).count();
    draw_seconds += this_draw;
    baseline_seconds += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(this_draw);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["baseline_us"] = baseline_seconds / iterations * 1e6;
  state.counters["vs_baseline"] = baseline_seconds > 0.0 ? draw_seconds / baseline_seconds : 0.0;
}

}  // namespace bench_support

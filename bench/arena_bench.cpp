// The arena shooter's frame and its pixel-exact contact test.

#include <benchmark/benchmark.h>

#include <vector>

#include "arena_layout.h"
#include "arena_shooter/game.h"
#include "platform/headless_backend.h"

namespace {

struct ArenaScene {
  // Members are declared backend, platform, game, so they are built in that order: the platform
  // takes the backend and the game takes the platform.
  ArenaScene() : platform(backend), game(platform) {
    platform.OpenDisplay(800, 600, 0, 60);
    bench_support::SetUpArena(platform, game);
  }

  void Populate(int enemies, int shots) { layout = bench_support::MakeArenaLayout(game, enemies, shots); }
  void Reset() { bench_support::PlaceArenaLayout(game, layout); }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  arena::Game game;
  bench_support::ArenaLayout layout;
};

void ArenaFrame(benchmark::State& state) {
  // Built once and shared by every argument pair of this benchmark; Populate replaces only the
  // layout for each pair.
  static ArenaScene scene;
  scene.Populate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // Resetting outside the timed part puts every frame back to the same enemies and shots, so
    // only the clear and the compose are measured.
    state.PauseTiming();
    scene.Reset();
    state.ResumeTiming();
    scene.platform.ClearScreen();
    arena::ComposeFrame(scene.game);
    benchmark::ClobberMemory();
  }
  state.counters["enemies"] = static_cast<double>(state.range(0));
  state.counters["shots"] = static_cast<double>(state.range(1));
}
BENCHMARK(ArenaFrame)->Args({5, 10})->Args({50, 200})->Args({5, 100})->Args({5, 1000})->Args({50, 10})->Args({50, 1000})
    ->Unit(benchmark::kMicrosecond);

void OverlapRandomRotations(benchmark::State& state) {
  static ArenaScene scene;
  const bool hit = state.range(0) != 0;
  const platform::Image& a = *scene.game.Enemies.Images[0];
  const platform::Image& b = *scene.game.Enemies.Images[1];
  platform::Random random;
  random.Seed(3);
  std::vector<float> rotations(1024);
  for (float& r : rotations) r = static_cast<float>(random.RandFloat(0, 360));
  // Hit: centres 6 px apart, always touching. Miss: boxes overlap at
  // most rotations but the shapes do not meet, the costly kind of miss.
  const int dx = hit ? 6 : 31;
  std::size_t i = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    // i advances by two per iteration, and masking with 1023 wraps it over the 1024 rotations.
    const float ra = rotations[i++ & 1023];
    const float rb = rotations[i++ & 1023];
    hits += platform::Platform::ImagesOverlap(a, 100, 100, 0, ra, 1, 1, b, 100 + dx, 100 + dx, 0, rb, 1, 1);
  }
  // kAvgIterations divides hits by the iteration count, giving the share of tests that touched.
  state.counters["hit_rate"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(OverlapRandomRotations)->Arg(1)->Arg(0);

}  // namespace

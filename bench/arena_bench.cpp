// The arena shooter's frame and its pixel-exact contact test.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "arena_shooter/game.h"
#include "platform/headless_backend.h"

namespace {

struct ArenaScene {
  ArenaScene() : platform(backend), game(platform) {
    if (chdir(ARENA_DIR) != 0) std::abort();
    platform.OpenDisplay(800, 600, 0, 60);
    platform.SetBlendMode(platform::BlendMode::Alpha);
    platform.SetClearColor(32, 32, 32);
    platform.SeedRandom(42);
    arena::Player::Init(game);
    arena::Bullet::Init(game);
    arena::Enemy::Init(game);
  }

  // Enemies spread over the arena away from the ship, shots in flight in
  // every direction; the same layout for every frame measured.
  void Populate(int enemies, int shots) {
    platform::Random layout;
    layout.Seed(7);
    enemy_layout.clear();
    shot_layout.clear();
    for (int i = 0; i < enemies; ++i) {
      arena::Enemy e;
      e.X = static_cast<float>(layout.RandInt(20, 780));
      e.Y = static_cast<float>(layout.RandInt(20, 250));
      e.Typ = layout.RandInt(0, 2);
      e.Speed = game.Enemies.Table[static_cast<std::size_t>(e.Typ)][0];
      // Enough health that nothing dies: every frame measured is the same.
      e.Health = 1e9f;
      enemy_layout.push_back(e);
    }
    for (int i = 0; i < shots; ++i) {
      arena::Bullet b;
      b.X = static_cast<float>(layout.RandInt(0, 800));
      b.Y = static_cast<float>(layout.RandInt(0, 600));
      b.Angle = static_cast<float>(layout.RandInt(0, 359));
      b.Speed = 10.0f;
      b.Strength = 5.0f;
      shot_layout.push_back(b);
    }
  }

  void Reset() {
    game.Enemies.List.Clear();
    game.Bullets.List.Clear();
    for (const auto& e : enemy_layout) game.Enemies.List.Append(std::make_shared<arena::Enemy>(e));
    for (const auto& b : shot_layout) game.Bullets.List.Append(std::make_shared<arena::Bullet>(b));
    game.Player.X = 400;
    game.Player.Y = 500;
  }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  arena::Game game;
  std::vector<arena::Enemy> enemy_layout;
  std::vector<arena::Bullet> shot_layout;
};

void ArenaFrame(benchmark::State& state) {
  static ArenaScene scene;
  scene.Populate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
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
    const float ra = rotations[i++ & 1023];
    const float rb = rotations[i++ & 1023];
    hits += platform::Platform::ImagesOverlap(a, 100, 100, 0, ra, 1, 1, b, 100 + dx, 100 + dx, 0, rb, 1, 1);
  }
  state.counters["hit_rate"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(OverlapRandomRotations)->Arg(1)->Arg(0);

}  // namespace

// Cost of the scrolling shooter's frames with the generated assets: a title
// frame, a play frame with a dozen shots in flight, and the HUD alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "platform/headless_backend.h"
#include "scroll_shooter/game.h"

namespace {

// Never draws the 1 that spawns an enemy, so every frame costs the same.
class NoSpawnRandom final : public platform::RandomSource {
 public:
  void Seed(std::int32_t) override {}
  int RandInt(int a, int b) override { return std::max(a, b) == 1 ? std::min(a, b) : std::max(a, b); }
  double RandFloat(double a, double) override { return a; }
};

struct Scene {
  Scene() : platform(backend), game(platform) {
    platform.SetRandomSource(std::make_unique<NoSpawnRandom>());
    platform.OpenDisplay(640, 480, 0, 60);
    platform.SetMaskColor(255, 0, 255);
    const std::string data = std::string(SCROLL_DIR) + "/data/";
    game.BackgroundImage = platform.LoadImageFrames(data + "gb.png", 640, 960, 0, 3);
    game.SpriteSheet = platform.LoadImageFrames(data + "gs.png", 64, 64, 0, 32);
    game.Score = 123456;
    game.Lives = 3;
    game.LevelCounter = 1234;
  }

  void Background() {
    game.ScrollPos += 0.5f;
    if (game.ScrollPos > 480.0f) game.ScrollPos = 0.0f;
    platform.DrawImage(*game.BackgroundImage, 0.0f, game.ScrollPos - 480.0f, 0);
  }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  scroll::Game game;
};

void BM_ScrollTitleFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Background();
    scroll::TitleStep(scene.game);
    scroll::DrawHud(scene.game);
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollTitleFrame)->Unit(benchmark::kMicrosecond);

void BM_ScrollPlayFrame(benchmark::State& state) {
  Scene scene;
  scroll::Game& game = scene.game;
  game.GameState = 1;
  for (auto _ : state) {
    // The same scene every frame: the shielded ship at its start and two
    // volleys' worth of shots on their way up.
    game.ShipX = 304.0f;
    game.ShipY = 400.0f;
    game.Shield = 100;
    game.LevelCounter = 1234;
    game.ShotList.Clear();
    for (int row = 0; row < 6; ++row) {
      scroll::CreateShot(game, 301, 380 - 40 * row, 0, 20.0f, 1);
      scroll::CreateShot(game, 333, 380 - 40 * row, 0, 20.0f, 1);
    }
    scene.Background();
    scroll::PlayStep(game);
    scroll::DrawHud(game);
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollPlayFrame)->Unit(benchmark::kMicrosecond);

void BM_ScrollHud(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scroll::DrawHud(scene.game);
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollHud)->Unit(benchmark::kMicrosecond);

// The pieces of a play frame, to see which draw dominates.
void BM_ScrollBackgroundOnly(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Background();
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollBackgroundOnly)->Unit(benchmark::kMicrosecond);

// Every second frame the background lies on whole rows; the others need
// the filtered path between rows.
void BM_ScrollBackgroundOnWholeRows(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.platform.DrawImage(*scene.game.BackgroundImage, 0.0f, -240.0f, 0);
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollBackgroundOnWholeRows)->Unit(benchmark::kMicrosecond);

// The same draw against a memcpy of the bytes it covers: the 480 rows of
// the frame from row 240 on, into a buffer the size of the screen.
void BM_ScrollBackgroundOnWholeRowsVsMemcpy(benchmark::State& state) {
  Scene scene;
  const platform::Frame& frame = scene.game.BackgroundImage->frames[0];
  const std::size_t bytes = static_cast<std::size_t>(640) * 480 * 4;
  const std::uint8_t* from = frame.rgba.data() + static_cast<std::size_t>(240) * frame.width * 4;
  std::vector<std::uint32_t> screen(640 * 480);
  bench_support::TimeAgainstBaseline(
      state,
      [&] {
        scene.platform.DrawImage(*scene.game.BackgroundImage, 0.0f, -240.0f, 0);
        benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
      },
      [&] {
        std::memcpy(screen.data(), from, bytes);
        benchmark::DoNotOptimize(screen.data());
      });
}
BENCHMARK(BM_ScrollBackgroundOnWholeRowsVsMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ScrollOverlayOnly(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.platform.DrawImage(*scene.game.BackgroundImage, 0.0f, 0.0f, 1);
    benchmark::DoNotOptimize(scene.platform.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollOverlayOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

// Cost of the scrolling shooter's busiest play frame and of its collision
// pass with long lists.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/headless_backend.h"
#include "scroll_shooter/game.h"
#include "tests/support/pictures.h"

namespace {

// Colours that change across the picture, opaque where solid(x, y).
template <class Solid>
std::uint32_t Texel(int x, int y, Solid solid) {
  return (solid(x, y) ? 0xFF000000u : 0u) | static_cast<std::uint32_t>(x * 4 & 255) << 16 |
         static_cast<std::uint32_t>(y * 4 & 255) << 8 | 128u;
}

// Stand-ins for the game's pictures when the generated assets are not at
// hand: discs on the sprite sheet, a background with an overlay frame that
// covers the side strips.
void MakeAssets(scroll::Game& game) {
  game.SpriteSheet = test_support::MakeFrames(64, 64, 32, [](int f, int x, int y) {
    const double r = 8.0 + f % 6 * 4.0;
    return Texel(x, y, [&](int tx, int ty) { return std::hypot(tx - 32.0, ty - 32.0) < r; });
  });
  game.BackgroundImage = test_support::MakeFrames(640, 960, 3, [](int f, int x, int y) {
    // Frame 1, the overlay, covers only the side strips.
    return Texel(x, y, [&](int tx, int) { return f != 1 || tx < 108 || tx >= 564; });
  });
}

// The real assets sit in <build>/scroll_shooter/data beside <build>/bench.
bool LoadRealAssets(scroll::Game& game) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const std::filesystem::path dir = self.parent_path().parent_path() / "scroll_shooter";
  if (!std::filesystem::exists(dir / "data/gs.png", error)) return false;
  const std::filesystem::path before = std::filesystem::current_path(error);
  std::filesystem::current_path(dir, error);
  if (error) return false;
  bool ok = true;
  try {
    game.platform.SetMaskColor(255, 0, 255);
    game.BackgroundImage = game.platform.LoadImageFrames("data/gb.png", 640, 960, 0, 3);
    game.SpriteSheet = game.platform.LoadImageFrames("data/gs.png", 64, 64, 0, 32);
    game.ExplosionSound = game.platform.LoadSound("data/se.wav", false);
    game.BonusSound = game.platform.LoadSound("data/sc.wav", false);
    game.ShotSound = game.platform.LoadSound("data/ss.wav", false);
  } catch (const platform::StartupError&) {
    ok = false;
  }
  std::filesystem::current_path(before, error);
  return ok;
}

struct Scene {
  platform::HeadlessBackend backend;
  platform::Platform platform{backend};
  scroll::Game game{platform};
  bool real_assets = false;

  Scene() {
    platform.OpenDisplay(640, 480, 0, 60);
    real_assets = LoadRealAssets(game);
    if (!real_assets) MakeAssets(game);
    game.GameState = 1;
    game.Shield = 100;
    game.Lives = 3;
    game.LevelCounter = 100;
    // Half a pixel: the background takes its slower, filtered path.
    game.ScrollPos = 240.5f;
  }

  // Five kind-4 rings in flight (360 shots) above the ship and 40 objects
  // spread over the field, none of them touching anything.
  void BusiestFrame() {
    game.ShotList.Clear();
    game.ObjectList.Clear();
    game.ShipX = 304.0f;
    game.ShipY = 400.0f;
    for (int ring = 0; ring < 5; ++ring) {
      const int cx = 150 + ring * 70;
      for (int i = 0; i < 36; ++i) {
        scroll::CreateShot(game, cx, 150, 10 * i, 2.2f, 2);
        scroll::CreateShot(game, cx, 150, 10 * i + 5, 2.8f, 2);
      }
    }
    for (auto& step : {0, 1, 2, 3, 4}) {
      for (int j = 0; j < 8; ++j) {
        const int x = 120 + j * 45;
        const int y = 20 + step * 50;
        const int kind = step == 0 ? 3 : step == 1 ? 4 : step == 2 ? 5 : step == 3 ? 6 : 8;
        scroll::CreateObject(game, x, y, 1.0f, 180, kind, kind == 8 ? 40 : 9, 30);
      }
    }
    // Spread the shots out as a few frames of flight would.
    for (int k = 0; k < 20; ++k) {
      game.ShotList.Walk([](scroll::S& s) { scroll::Move(s); });
    }
  }
};

void BM_ScrollBusiestPlayFrame(benchmark::State& state) {
  Scene scene;
  scroll::Game& game = scene.game;
  for (auto _ : state) {
    state.PauseTiming();
    scene.BusiestFrame();
    state.ResumeTiming();
    // What one frame of the loop does in play: background, play step, HUD.
    game.platform.DrawImage(*game.BackgroundImage, 0.0f, game.ScrollPos - 480.0f, 0);
    scroll::PlayStep(game);
    scroll::DrawHud(game);
    benchmark::DoNotOptimize(game.platform.canvas().Pixels());
  }
  state.SetLabel(scene.real_assets ? "real assets" : "generated pictures");
  state.counters["shots_after"] = static_cast<double>(game.ShotList.Size());
  state.counters["objects_after"] = static_cast<double>(game.ObjectList.Size());
}
BENCHMARK(BM_ScrollBusiestPlayFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with pictures that have no pixels and no HUD: what the
// game's own walks cost, apart from composing the picture.
void BM_ScrollBusiestPlayFrameWithoutPixels(benchmark::State& state) {
  Scene scene;
  scroll::Game& game = scene.game;
  auto empty = [](int frames) {
    auto image = std::make_shared<platform::Image>();
    image->frames.resize(static_cast<std::size_t>(frames));
    return image;
  };
  game.SpriteSheet = empty(32);
  game.BackgroundImage = empty(3);
  for (auto _ : state) {
    state.PauseTiming();
    scene.BusiestFrame();
    state.ResumeTiming();
    scroll::PlayStep(game);
  }
}
BENCHMARK(BM_ScrollBusiestPlayFrameWithoutPixels)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 400 of the ship's shots against 50 live enemies: every pair is a box
// test, and nothing touches, so the lists stay as they are.
void BM_ScrollCollisions400x50(benchmark::State& state) {
  Scene scene;
  scroll::Game& game = scene.game;
  game.ShipX = 304.0f;
  game.ShipY = 440.0f;
  for (int k = 0; k < 400; ++k) scroll::CreateShot(game, 110 + k % 40 * 10, 300 + k / 40 * 12, 0, 20.0f, 1);
  for (int k = 0; k < 50; ++k) scroll::CreateObject(game, 110 + k % 10 * 39, k / 10 * 50, 1.0f, 180, 3 + k % 3, 9, 30);
  for (auto _ : state) {
    scroll::CheckCollisions(game);
  }
  if (game.ShotList.Size() != 400 || game.ObjectList.Size() != 50) state.SkipWithError("something collided");
}
BENCHMARK(BM_ScrollCollisions400x50)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// What the scrolling shooter's loading costs between the fullscreen answer
// and its first title frame: the background cut into its three frames, the
// sprite sheet, and the first title frame drawn from fresh images (its
// filtered samples not yet cached).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/headless_backend.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "scroll_shooter/game.h"

namespace {

constexpr platform::Rgb kMagenta{255, 0, 255};

std::string DataPath(const char* name) { return std::string(SCROLL_DIR) + "/data/" + name; }

// The way images were loaded before frames were decoded in place: the whole
// picture with its tables, then the cut. Kept as the yardstick.
void BM_LoadBackgroundWholeThenCut(benchmark::State& state) {
  const std::string path = DataPath("gb.png");
  for (auto _ : state) {
    platform::ImageLoadResult whole = platform::LoadPng(path, kMagenta);
    platform::ImageLoadResult cut = platform::CutFrames(std::move(whole.image), 640, 960, 0, 3, path);
    if (!cut.ok) state.SkipWithError(cut.error.c_str());
    benchmark::DoNotOptimize(cut.image.frames.data());
  }
}
BENCHMARK(BM_LoadBackgroundWholeThenCut)->Unit(benchmark::kMillisecond);

void BM_LoadBackgroundFrames(benchmark::State& state) {
  const std::string path = DataPath("gb.png");
  for (auto _ : state) {
    platform::ImageLoadResult cut = platform::LoadPngFrames(path, kMagenta, platform::FrameGrid{640, 960, 0, 3});
    if (!cut.ok) state.SkipWithError(cut.error.c_str());
    benchmark::DoNotOptimize(cut.image.frames.data());
  }
}
BENCHMARK(BM_LoadBackgroundFrames)->Unit(benchmark::kMillisecond);

void BM_LoadSpriteSheetFrames(benchmark::State& state) {
  const std::string path = DataPath("gs.png");
  for (auto _ : state) {
    platform::ImageLoadResult cut = platform::LoadPngFrames(path, kMagenta, platform::FrameGrid{64, 64, 0, 32});
    if (!cut.ok) state.SkipWithError(cut.error.c_str());
    benchmark::DoNotOptimize(cut.image.frames.data());
  }
}
BENCHMARK(BM_LoadSpriteSheetFrames)->Unit(benchmark::kMillisecond);

// The rest of the loading after the answer: the three effects decoded and
// converted whole, and the music opened (its first stretch decoded ahead).
void BM_ScrollSoundsAndMusic(benchmark::State& state) {
  for (auto _ : state) {
    platform::HeadlessBackend backend;
    platform::Platform p(backend);
    const platform::SoundRef explosion = p.LoadSound(DataPath("se.wav"), false);
    const platform::SoundRef shot = p.LoadSound(DataPath("ss.wav"), false);
    const platform::SoundRef bonus = p.LoadSound(DataPath("sc.wav"), false);
    const platform::SoundRef music = p.LoadSound(DataPath("sbg.ogg"), true);
    if (!explosion || !shot || !bonus || !music) state.SkipWithError("a sound did not load");
    benchmark::DoNotOptimize(music.get());
  }
}
BENCHMARK(BM_ScrollSoundsAndMusic)->Unit(benchmark::kMillisecond);

// Both images loaded through the platform and the first title frame drawn:
// the part of the start-up that the game's own code does after the answer,
// sounds aside.
void BM_ScrollImagesAndFirstTitleFrame(benchmark::State& state) {
  platform::HeadlessBackend backend;
  platform::Platform p(backend);
  p.OpenDisplay(640, 480, 0, 60);
  for (auto _ : state) {
    scroll::Game game(p);
    p.SetMaskColor(255, 0, 255);
    game.BackgroundImage = p.LoadImageFrames(DataPath("gb.png"), 640, 960, 0, 3);
    game.SpriteSheet = p.LoadImageFrames(DataPath("gs.png"), 64, 64, 0, 32);
    game.ScrollPos = 0.5f;
    p.DrawImage(*game.BackgroundImage, 0.0f, game.ScrollPos - 480.0f, 0);
    scroll::TitleStep(game);
    scroll::DrawHud(game);
    benchmark::DoNotOptimize(p.canvas().Pixels());
  }
}
BENCHMARK(BM_ScrollImagesAndFirstTitleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

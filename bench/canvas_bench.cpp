// Cost of composing a frame on the software canvas and of the overlap test.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/collide.h"
#include "platform/image.h"
#include "platform/row_copy.h"
#include "paired_timing.h"

namespace {

using platform::BlendMode;
using platform::Canvas;
using platform::Image;
using platform::ImagePose;

// A disc of radius 15 with a soft rim and a colour gradient, like a sprite.
Image Disc(int size, bool filtered) {
  Image image;
  image.width = image.height = size;
  image.filtered = filtered;
  image.handle_x = image.handle_y = size / 2.0f;
  platform::Frame frame;
  frame.width = frame.height = size;
  const double centre = size / 2.0;
  const double radius = size / 2.0 - 1.0;
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      const double distance = std::hypot(i + 0.5 - centre, j + 0.5 - centre);
      const double alpha = std::clamp((radius - distance) * 255.0, 0.0, 255.0);
      frame.rgba.insert(frame.rgba.end(), {static_cast<std::uint8_t>(i * 8), static_cast<std::uint8_t>(j * 8), 180,
                                           static_cast<std::uint8_t>(alpha)});
    }
  }
  platform::FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

Canvas Screen(int width, int height) {
  Canvas canvas(width, height);
  canvas.SetClearColor(32, 32, 32);
  canvas.Clear();
  return canvas;
}

// A clear fills only what was drawn since the last one, unless the colour
// changed: changing it every time makes each clear fill the whole canvas,
// as after a frame drawn all over.
void ClearWhole(Canvas& canvas, int& round) {
  round ^= 1;
  canvas.SetClearColor(32, 32, 32 + round);
  canvas.Clear();
}

void BM_Clear800x600(benchmark::State& state) {
  Canvas canvas = Screen(800, 600);
  int round = 0;
  for (auto _ : state) {
    ClearWhole(canvas, round);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Clear800x600);

// The clear against a memset of the same bytes.
void BM_Clear800x600VsMemset(benchmark::State& state) {
  Canvas canvas = Screen(800, 600);
  std::vector<std::uint32_t> plain(800 * 600);
  int round = 0;
  bench_support::TimeAgainstBaseline(
      state,
      [&] {
        ClearWhole(canvas, round);
        benchmark::DoNotOptimize(canvas.Pixels());
      },
      [&] {
        std::memset(plain.data(), 32, plain.size() * sizeof(plain[0]));
        benchmark::DoNotOptimize(plain.data());
      });
}
BENCHMARK(BM_Clear800x600VsMemset)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Sprite32Turned37Filtered(benchmark::State& state) {
  Canvas canvas = Screen(800, 600);
  const Image sprite = Disc(32, true);
  canvas.SetBlendMode(BlendMode::Alpha);
  canvas.SetRotation(37.0f);
  for (auto _ : state) {
    canvas.DrawImage(sprite, 400.3f, 300.6f, 0);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Sprite32Turned37Filtered);

void BM_Sprite32UnturnedWholePixels(benchmark::State& state) {
  Canvas canvas = Screen(800, 600);
  const Image sprite = Disc(32, true);
  canvas.SetBlendMode(BlendMode::Alpha);
  for (auto _ : state) {
    canvas.DrawImage(sprite, 400.0f, 300.0f, 0);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Sprite32UnturnedWholePixels);

void BM_Sprite64UnturnedFractionalMask(benchmark::State& state) {
  Canvas canvas = Screen(640, 480);
  const Image sprite = Disc(64, true);
  for (auto _ : state) {
    canvas.DrawImage(sprite, 300.4f, 200.7f, 0);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Sprite64UnturnedFractionalMask);

void BM_Text30Chars(benchmark::State& state) {
  Canvas canvas = Screen(800, 600);
  const std::string line = "Score: 0001234  Level: 07  ABC";
  for (auto _ : state) {
    canvas.DrawText(line, 10.0f, 10.0f);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Text30Chars);

// The scrolling shooter's HUD: 78 texts of about ten characters at 1 x 3.
void BM_Hud78TextsTall(benchmark::State& state) {
  Canvas canvas = Screen(640, 480);
  std::vector<std::string> texts;
  for (int k = 0; k < 78; ++k) {
    texts.push_back("SCORE " + std::to_string(1000 + k * 37));
  }
  for (auto _ : state) {
    canvas.SetScale(1.0f, 3.0f);
    for (int k = 0; k < 78; ++k) {
      canvas.DrawText(texts[static_cast<std::size_t>(k)], static_cast<float>(5 + (k % 6) * 100),
                      static_cast<float>(2 + (k / 6) * 34));
    }
    canvas.SetScale(1.0f, 1.0f);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}
BENCHMARK(BM_Hud78TextsTall);

// Pairs of discs at random rotations, either on top of each other or 32
// pixels apart: the discs then miss while their turned boxes overlap.
std::vector<std::pair<ImagePose, ImagePose>> OverlapPairs(const Image& disc, bool touching) {
  std::mt19937 generator(12345);
  std::uniform_real_distribution<float> angle(0.0f, 360.0f);
  std::vector<std::pair<ImagePose, ImagePose>> pairs;
  for (int k = 0; k < 64; ++k) {
    const float direction = angle(generator) * 3.14159265f / 180.0f;
    const int distance = touching ? 4 : 32;
    ImagePose a{&disc, 400, 300, 0, angle(generator), 1.0f, 1.0f};
    ImagePose b{&disc, 400 + static_cast<int>(std::lround(distance * std::cos(direction))),
                300 + static_cast<int>(std::lround(distance * std::sin(direction))), 0, angle(generator), 1.0f, 1.0f};
    pairs.emplace_back(a, b);
  }
  return pairs;
}

void RunOverlaps(benchmark::State& state, bool touching) {
  const Image disc = Disc(32, true);
  const auto pairs = OverlapPairs(disc, touching);
  std::size_t k = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    const auto& [a, b] = pairs[k++ % pairs.size()];
    hits += platform::ImagesOverlap(a, b);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_Overlap32Hit(benchmark::State& state) { RunOverlaps(state, true); }
BENCHMARK(BM_Overlap32Hit);

void BM_Overlap32Miss(benchmark::State& state) { RunOverlaps(state, false); }
BENCHMARK(BM_Overlap32Miss);

// Each mask row writer variant this machine runs, copying a screen of
// opaque 640-texel rows, against a memcpy of the same bytes: what a machine
// without the widest variant would get from the background's whole rows.
void RowCopyVariantVsMemcpy(benchmark::State& state, const platform::row_copy::Writers* writers) {
  constexpr int kWidth = 640;
  constexpr int kRows = 480;
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kWidth) * kRows * 4);
  for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<std::uint8_t>(k * 7 | 0x80);
  std::vector<std::uint32_t> screen(static_cast<std::size_t>(kWidth) * kRows);
  std::vector<std::uint32_t> plain(screen.size());
  bench_support::TimeAgainstBaseline(
      state,
      [&] {
        for (int row = 0; row < kRows; ++row) {
          writers->copy_rgba(screen.data() + static_cast<std::size_t>(row) * kWidth,
                             texels.data() + static_cast<std::size_t>(row) * kWidth * 4, kWidth);
        }
        benchmark::DoNotOptimize(screen.data());
      },
      [&] {
        std::memcpy(plain.data(), texels.data(), texels.size());
        benchmark::DoNotOptimize(plain.data());
      });
}

const bool kRowCopyVariantsRegistered = [] {
  for (const platform::row_copy::Writers* writers : platform::row_copy::Supported()) {
    benchmark::RegisterBenchmark((std::string("BM_RowCopyVariantVsMemcpy/") + writers->name).c_str(),
                                 RowCopyVariantVsMemcpy, writers)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

// The canvas's row writers against plain models: masked rows whose texels
// are all drawn, none drawn or mixed, in runs longer and shorter than the
// blocks the writer works in; a large picture's cached half-row samples;
// and the row spans against a pixel-by-pixel scan.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {
namespace {

struct Texel {
  std::uint8_t r, g, b, a;
};

Image MakePicture(int width, int height, const std::function<Texel(int, int)>& texel) {
  Image image;
  image.width = width;
  image.height = height;
  Frame frame;
  frame.width = width;
  frame.height = height;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const Texel t = texel(i, j);
      frame.rgba.insert(frame.rgba.end(), {t.r, t.g, t.b, t.a});
    }
  }
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

std::uint32_t Background(int x, int y) { return Argb((x * 7) & 255, (y * 41) & 255, 99); }

void Paint(Canvas& canvas) {
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) canvas.SetPixel(x, y, Background(x, y));
  }
}

// Rows of 150 texels, each row a different mix of drawn and masked-out
// runs: whole rows, runs of 64 and more, single texels, the 127/128 edge.
Texel MixedRows(int i, int j) {
  const auto colour = [&](std::uint8_t a) {
    return Texel{static_cast<std::uint8_t>(i * 3 + j), static_cast<std::uint8_t>(250 - i), static_cast<std::uint8_t>(j * 40), a};
  };
  switch (j) {
    case 0: return colour(255);                                    // every texel drawn
    case 1: return colour(0);                                      // none drawn
    case 2: return colour(i < 64 ? 255 : i < 128 ? 0 : (i % 3 ? 200 : 20));
    case 3: return colour(i % 2 ? 128 : 127);                      // the threshold, alternating
    case 4: return colour(static_cast<std::uint8_t>(128 + i % 128));  // partial alphas, all drawn
    case 5: return colour(i == 149 ? 0 : 255);                     // all but the last
    default: return colour(i % 65 == 0 ? 0 : 255);                 // one hole per block or so
  }
}

struct RowsCase {
  const char* name;
  float x, y;
  int tint_r, tint_g, tint_b;
};

class MaskedRows : public ::testing::TestWithParam<RowsCase> {};

// Mask blending at whole pixels: a texel of alpha 128 or more shows its own
// colour (times the tint, rounded), any other leaves the pixel.
TEST_P(MaskedRows, ShowExactlyTheTexelsFromAlpha128) {
  const RowsCase& c = GetParam();
  const Image image = MakePicture(150, 7, MixedRows);
  Canvas canvas(160, 12);
  Paint(canvas);
  canvas.SetColor(c.tint_r, c.tint_g, c.tint_b);
  canvas.DrawImage(image, c.x, c.y, 0);
  const int ox = static_cast<int>(c.x);
  const int oy = static_cast<int>(c.y);
  auto tinted = [](int v, int t) { return (v * t + 127) / 255; };
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const int i = x - ox;
      const int j = y - oy;
      std::uint32_t want = Background(x, y);
      if (i >= 0 && i < 150 && j >= 0 && j < 7) {
        const Texel t = MixedRows(i, j);
        if (t.a >= 128) want = Argb(tinted(t.r, c.tint_r), tinted(t.g, c.tint_g), tinted(t.b, c.tint_b));
      }
      ASSERT_EQ(canvas.PixelAt(x, y), want) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Canvas, MaskedRows,
                         ::testing::Values(RowsCase{"Inside", 5, 2, 255, 255, 255},
                                           RowsCase{"CutOnTheLeft", -37, 3, 255, 255, 255},
                                           RowsCase{"CutOnTheRight", 71, 1, 255, 255, 255},
                                           RowsCase{"Tinted", 5, 2, 200, 77, 255}),
                         [](const auto& test) { return std::string(test.param.name); });

// A wholly opaque picture large enough for the sample cache, half a row
// down: each covered pixel is the two texels above and below its centre
// mixed half and half, (c1 + c2 + 1) / 2 rounded down.
TEST(CachedHalfRows, OpaqueRowsAreTheRoundedMeanOfTheirTwoTexels) {
  constexpr int kW = 300;
  constexpr int kH = 230;  // 69000 texels: cached
  auto texel = [](int i, int j) {
    return Texel{static_cast<std::uint8_t>((i * 5 + j * 3) & 255), static_cast<std::uint8_t>((j * 11) & 255),
                 static_cast<std::uint8_t>((i ^ j) & 255), 255};
  };
  const Image image = MakePicture(kW, kH, texel);
  int covered = 0;
  for (int pass = 0; pass < 2; ++pass) {  // the second draw reads the kept samples
    Canvas canvas(64, 40);
    Paint(canvas);
    canvas.DrawImage(image, -100.0f, -200.5f, 0);
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        // Pixel centre y + 0.5 maps to local y + 200.5 + 0.5: between rows
        // y + 200 and y + 201 (texel centres at j + 0.5).
        const int i = x + 100;
        const int j = y + 200;
        std::uint32_t want = Background(x, y);
        if (y + 201 < kH) {  // the centre's local y, y + 0.5 + 200.5, inside the picture
          const Texel a = texel(i, j);
          const Texel b = texel(i, j + 1);
          want = Argb((a.r + b.r + 1) / 2, (a.g + b.g + 1) / 2, (a.b + b.b + 1) / 2);
        }
        ASSERT_EQ(canvas.PixelAt(x, y), want) << "pass " << pass << " pixel " << x << "," << y;
        covered += y + 201 < kH;
      }
    }
  }
  EXPECT_EQ(covered, 2 * 64 * 29);
}

// What NarrowToRow promises, pixel by pixel: the pixels of the row whose
// centres map inside the picture, by the very expression the pixel loops
// use.
void ScanRow(const InverseMap& map, int py, int width, int height, int from, int to, int& first, int& end) {
  first = end = from;
  const double rx = map.RowX(py);
  const double ry = map.RowY(py);
  bool seen = false;
  for (int px = from; px < to; ++px) {
    const double lx = rx + px * map.ux;
    const double ly = ry + px * map.uy;
    if (lx >= 0.0 && lx < width && ly >= 0.0 && ly < height) {
      if (!seen) first = px;
      seen = true;
      end = px + 1;
    } else if (seen) {
      break;
    }
  }
  if (!seen) end = first;
}

TEST(RowSpans, GiveThePixelsWhoseCentresMapInside) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> position(-40.0f, 140.0f);
  std::uniform_real_distribution<float> turn(-400.0f, 400.0f);
  std::uniform_real_distribution<float> scale(0.3f, 3.0f);
  const float special_turns[] = {0.0f, 90.0f, 180.0f, 270.0f, 45.0f, 1e-6f, 89.9999f};
  int rows = 0;
  int covered = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int width = 1 + trial % 37;
    const int height = 1 + trial % 23;
    const float rotation = trial % 5 == 0 ? special_turns[trial / 5 % 7] : turn(random);
    const float sx = trial % 3 == 0 ? 1.0f : scale(random) * (trial % 7 == 0 ? -1.0f : 1.0f);
    const float sy = trial % 3 == 0 ? 1.0f : scale(random);
    // Every fourth trial on the half-pixel grid, where centres fall exactly
    // on the picture's edges.
    const bool on_grid = trial % 4 == 0;
    const float x = on_grid ? std::floor(position(random)) * 0.5f : position(random);
    const float y = on_grid ? std::floor(position(random)) * 0.5f : position(random);
    const Placement placement{x, y, width * 0.5f, trial % 2 ? 0.0f : height * 0.5f, rotation, sx, sy};
    const InverseMap map = InverseMap::For(placement, width, height);
    ASSERT_FALSE(map.degenerate);
    const RowSpans spans(map, width, height);
    for (int py = map.min_y - 2; py < map.max_y + 2; ++py) {
      int first = map.min_x - 3, end = map.max_x + 3;
      spans.Narrow(py, first, end);
      int want_first = 0, want_end = 0;
      ScanRow(map, py, width, height, map.min_x - 3, map.max_x + 3, want_first, want_end);
      if (want_first == want_end) {
        ASSERT_GE(first, end) << "trial " << trial << " row " << py;
      } else {
        ASSERT_EQ(first, want_first) << "trial " << trial << " row " << py;
        ASSERT_EQ(end, want_end) << "trial " << trial << " row " << py;
        ++covered;
      }
      ++rows;
    }
  }
  EXPECT_GT(covered, rows / 3);
}

}  // namespace
}  // namespace platform

// A clear repaints only where something was drawn since the last one; these
// check the only thing a caller can see: after every clear, every pixel
// holds the clear colour, whatever was drawn, wherever, and in what state.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {
namespace {

// A picture with every texel opaque and unlike any clear colour used here,
// with some half-transparent texels so alpha blending writes too.
Image Sprite(int width, int height, bool filtered) {
  Image image;
  image.width = width;
  image.height = height;
  image.filtered = filtered;
  image.handle_x = width / 2;
  image.handle_y = height / 2;
  Frame frame;
  frame.width = width;
  frame.height = height;
  for (int n = 0; n < width * height; ++n) {
    const std::uint8_t alpha = n % 5 == 0 ? 128 : 255;
    frame.rgba.insert(frame.rgba.end(), {250, static_cast<std::uint8_t>(n * 7), 3, alpha});
  }
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

// The first pixel that is not the colour, as "(x, y) = word", or "".
std::string FirstPixelOtherThan(const Canvas& canvas, std::uint32_t argb) {
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (canvas.PixelAt(x, y) != argb) {
        // A stream, not a chain of concatenations: GCC 12 warns falsely of
        // overlapping copies in those at -O2.
        std::ostringstream where;
        where << "(" << x << ", " << y << ") = " << std::hex << canvas.PixelAt(x, y);
        return where.str();
      }
    }
  }
  return "";
}

constexpr std::uint32_t kGrey = 0xFF202020u;  // SetClearColor(32, 32, 32)
constexpr std::uint32_t kBlue = 0xFF000080u;  // SetClearColor(0, 0, 128)

// A canvas of that size cleared to kGrey.
Canvas GreyCanvas(int width, int height) {
  Canvas canvas(width, height);
  canvas.SetClearColor(32, 32, 32);
  canvas.Clear();
  return canvas;
}

struct Scene {
  const char* name;
  std::function<void(Canvas&)> draw;
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

class ClearAfter : public ::testing::TestWithParam<Scene> {};

TEST_P(ClearAfter, LeavesOnlyTheClearColour) {
  Canvas canvas = GreyCanvas(200, 150);
  ASSERT_EQ(FirstPixelOtherThan(canvas, kGrey), "");
  // Twice, so that a clear that follows a partial one is checked too.
  for (int round = 0; round < 2; ++round) {
    GetParam().draw(canvas);
    canvas.Clear();
    EXPECT_EQ(FirstPixelOtherThan(canvas, kGrey), "") << "round " << round;
  }
}

const Image kSmall = Sprite(9, 7, true);
const Image kWide = Sprite(90, 20, false);
const Image kDot = Sprite(1, 1, false);

INSTANTIATE_TEST_SUITE_P(
    Draws, ClearAfter,
    ::testing::Values(
        Scene{"UnturnedSprite", [](Canvas& c) { c.DrawImage(kSmall, 50.0f, 40.0f, 0); }},
        Scene{"TurnedFilteredAlphaAcrossTheCorner",
              [](Canvas& c) {
                c.SetBlendMode(BlendMode::Alpha);
                c.SetRotation(37.0f);
                c.DrawImage(kSmall, 1.5f, 0.25f, 0);
                c.DrawImage(kWide, 199.0f, 149.5f, 0);
                c.SetRotation(0.0f);
              }},
        Scene{"ScaledAndMirrored",
              [](Canvas& c) {
                c.SetScale(-3.5f, 2.25f);
                c.DrawImage(kSmall, 120.3f, 80.7f, 0);
                c.SetScale(1.0f, 1.0f);
              }},
        Scene{"SpriteWiderThanTheCanvas",
              [](Canvas& c) {
                c.SetScale(4.0f, 1.0f);
                c.DrawImage(kWide, 100.0f, 75.0f, 0);
                c.SetScale(1.0f, 1.0f);
              }},
        Scene{"TextAtTheRightEdge", [](Canvas& c) { c.DrawText("Level: 1, Punkte: 0", 150.0f, 140.0f); }},
        Scene{"TextScaledMirroredAndFractional",
              [](Canvas& c) {
                c.SetScale(-2.5f, 1.75f);
                c.DrawText("GAMEOVER", 180.4f, 10.6f);
                c.SetScale(1.0f, 1.0f);
              }},
        Scene{"TurnedText",
              [](Canvas& c) {
                c.SetRotation(-20.0f);
                c.DrawText("Press any key", 30.0f, 100.0f);
                c.SetRotation(0.0f);
              }},
        Scene{"SinglePixelsAtTheCorners",
              [](Canvas& c) {
                c.SetPixel(0, 0, 0xFFFFFFFFu);
                c.SetPixel(199, 149, 0xFFFFFFFFu);
                c.SetPixel(199, 0, 0xFFFFFFFFu);
              }},
        Scene{"MoreSpritesThanBoxesAreKept",
              [](Canvas& c) {
                for (int n = 0; n < 1500; ++n) c.DrawImage(kDot, static_cast<float>(n % 200), n * 0.1f, 0);
              }},
        Scene{"SpritesOverTheWholeCanvas",
              [](Canvas& c) {
                for (int y = 0; y < 150; y += 20) c.DrawImage(kWide, 45.0f, static_cast<float>(y), 0);
                for (int y = 0; y < 150; y += 20) c.DrawImage(kWide, 135.0f, static_cast<float>(y), 0);
              }}),
    [](const ::testing::TestParamInfo<Scene>& scene) { return std::string(scene.param.name); });

TEST(Clear, FillsTheWholeCanvasWithANewColour) {
  Canvas canvas = GreyCanvas(64, 48);
  canvas.DrawImage(kSmall, 10.0f, 10.0f, 0);
  canvas.SetClearColor(0, 0, 128);
  canvas.Clear();
  EXPECT_EQ(FirstPixelOtherThan(canvas, kBlue), "");
}

TEST(Clear, AfterAResizeFillsEverything) {
  Canvas canvas = GreyCanvas(40, 30);
  canvas.Resize(70, 50);  // black again
  canvas.Clear();
  EXPECT_EQ(FirstPixelOtherThan(canvas, kGrey), "");
}

TEST(Clear, AfterMovingIntoLentWordsAndBack) {
  Canvas canvas = GreyCanvas(40, 30);
  // Memory that a display lends may hold anything until the canvas moves in.
  std::vector<std::uint32_t> lent(40 * 30, 0xFF00FF00u);
  canvas.DrawInto(lent.data());
  lent[5] = 0xFF123456u;  // the display wrote there meanwhile
  canvas.Clear();
  EXPECT_EQ(FirstPixelOtherThan(canvas, kGrey), "");
  canvas.DrawImage(kSmall, 20.0f, 15.0f, 0);
  canvas.DrawInto(nullptr);
  canvas.Clear();
  EXPECT_EQ(FirstPixelOtherThan(canvas, kGrey), "");
}

// Random frames of everything the canvas draws, in random states, each
// followed by a clear.
TEST(Clear, AfterRandomFrames) {
  std::mt19937 random(20261216);
  const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  const Image sprites[] = {Sprite(1, 1, false), Sprite(32, 32, true), Sprite(5, 40, true), kWide};
  const std::uint32_t colours[] = {kGrey, kBlue};
  Canvas canvas(160, 120);
  int colour = 0;
  canvas.SetClearColor(32, 32, 32);
  for (int frame = 0; frame < 300; ++frame) {
    const int draws = pick(12);
    for (int n = 0; n < draws; ++n) {
      canvas.SetBlendMode(pick(2) == 0 ? BlendMode::Alpha : BlendMode::Mask);
      canvas.SetRotation(pick(3) == 0 ? 0.0f : uniform(-360.0f, 360.0f));
      canvas.SetScale(pick(2) == 0 ? 1.0f : uniform(-3.0f, 3.0f), pick(2) == 0 ? 1.0f : uniform(-3.0f, 3.0f));
      const float x = uniform(-40.0f, 200.0f);
      const float y = uniform(-40.0f, 160.0f);
      if (pick(4) == 0) {
        canvas.DrawText("Punkte: 1234", x, y);
      } else {
        canvas.DrawImage(sprites[pick(4)], x, y, 0);
      }
    }
    if (pick(10) == 0) {
      colour = 1 - colour;
      if (colour == 1) {
        canvas.SetClearColor(0, 0, 128);
      } else {
        canvas.SetClearColor(32, 32, 32);
      }
    }
    canvas.Clear();
    ASSERT_EQ(FirstPixelOtherThan(canvas, colours[colour]), "") << "frame " << frame;
  }
}

}  // namespace
}  // namespace platform

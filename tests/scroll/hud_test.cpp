// The HUD: score, lives and level in white, three times their height, each
// ringed by a two-pixel black outline made of 25 black copies.

#include <string>
#include <vector>

#include "program_fixture.h"

namespace scroll_test {
namespace {

using test_support::TextShownAt;

struct HudCase {
  std::int32_t score, lives, level_counter;
  const char* score_text;
  const char* lives_text;
  const char* level_text;
};

class HudTest : public PlayTest, public ::testing::WithParamInterface<HudCase> {
 protected:
  // White where a white text lights, black within two pixels of one, the
  // background elsewhere.
  platform::Canvas Expected(const std::vector<std::pair<std::string, std::pair<int, int>>>& texts) {
    platform::Canvas white(640, 480);
    white.SetClearColor(0, 0, 0);
    white.Clear();
    white.SetScale(1.0f, 3.0f);
    for (const auto& [text, at] : texts) white.DrawText(text, static_cast<float>(at.first), static_cast<float>(at.second));
    platform::Canvas out(640, 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        bool near = false;
        for (int dy = -2; dy <= 2 && !near; ++dy) {
          for (int dx = -2; dx <= 2 && !near; ++dx) {
            const int sx = x + dx, sy = y + dy;
            near = sx >= 0 && sy >= 0 && sx < 640 && sy < 480 && white.PixelAt(sx, sy) == kWhite;
          }
        }
        out.SetPixel(x, y, white.PixelAt(x, y) == kWhite ? kWhite : near ? kBlack : kSpaceColour);
      }
    }
    return out;
  }
};

TEST_P(HudTest, TextsOutlinesAndPositions) {
  const HudCase& c = GetParam();
  game.Score = c.score;
  game.Lives = c.lives;
  game.LevelCounter = c.level_counter;
  platform.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 0);
  scroll::DrawHud(game);
  const platform::Canvas& frame = platform.canvas();
  EXPECT_TRUE(SameCanvas(frame, Expected({{c.score_text, {145, 2}}, {c.lives_text, {430, 2}}, {c.level_text, {145, 440}}})));
  EXPECT_TRUE(OutlinedTextAt(frame, c.score_text, 145, 2));
  EXPECT_TRUE(OutlinedTextAt(frame, c.lives_text, 430, 2));
  EXPECT_TRUE(OutlinedTextAt(frame, c.level_text, 145, 440));
  // The scale goes back to 1 by 1 and the colour stays white.
  EXPECT_EQ(platform.canvas().ScaleX(), 1.0f);
  EXPECT_EQ(platform.canvas().ScaleY(), 1.0f);
  platform.DrawText("W", 600, 200);
  EXPECT_TRUE(TextShownAt(platform.canvas(), "W", 600, 200, kWhite));
}

INSTANTIATE_TEST_SUITE_P(
    Values, HudTest,
    ::testing::Values(HudCase{0, 0, 0, "SCORE: 0", "LIVES: 0", "LEVEL: 0"},
                      HudCase{123, 3, 100, "SCORE: 123", "LIVES: 3", "LEVEL: 1"},
                      HudCase{0, 3, 199, "SCORE: 0", "LIVES: 3", "LEVEL: 1"},
                      HudCase{-5, -1, 200, "SCORE: -5", "LIVES: -1", "LEVEL: 2"},
                      // The level truncates toward zero.
                      HudCase{7, 0, -150, "SCORE: 7", "LIVES: 0", "LEVEL: -1"},
                      HudCase{2147483647, 12, 2147483647, "SCORE: 2147483647", "LIVES: 12", "LEVEL: 21474836"}));

}  // namespace
}  // namespace scroll_test

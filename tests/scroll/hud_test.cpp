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

class HudTest : public PlayTest, public ::testing::WithParamInterface<HudCase> {};

TEST_P(HudTest, TextsOutlinesAndPositions) {
  const HudCase& c = GetParam();
  game.Score = c.score;
  game.Lives = c.lives;
  game.LevelCounter = c.level_counter;
  platform.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 0);
  scroll::DrawHud(game);
  const platform::Canvas& frame = platform.canvas();
  platform::Canvas beneath(640, 480);
  beneath.SetClearColor(0x10, 0x20, 0x30);
  beneath.Clear();
  EXPECT_TRUE(SameCanvas(frame, WithHud(beneath, {c.score_text, c.lives_text, c.level_text})));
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

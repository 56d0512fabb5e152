// One frame of play as the main program composes it: the order of the
// walks and of the ship's steps, seen in where things end up and are drawn.

#include "arena_fixture.h"

namespace arena_test {
namespace {

using platform::vk::kSpace;

constexpr std::uint32_t kCleared = 0xFF000000u;
constexpr std::uint32_t kSolid = 0xFFFFFFFFu;

class FrameTest : public ArenaTest {
 protected:
  FrameTest() {
    backend.SetNowMicros(5'000'000);  // the clock well past the first shot time
    platform.SetClearColor(0, 0, 0);
    platform.ClearScreen();
  }
  std::uint32_t Pixel(int x, int y) { return platform.canvas().PixelAt(x, y); }
};

TEST_F(FrameTest, ShotStartsWhereTheShipWasBeforeThisFramesMove) {
  game.Player.Heading = 90;  // flying left
  game.Player.Speed = 4.0f;
  random->values = {0.0};  // no spread
  Hold(kSpace);
  arena::ComposeFrame(game);
  EXPECT_EQ(game.Player.X, 396.0f) << "the ship moved 4 px left";
  const auto shots = Bullets();
  ASSERT_EQ(shots.size(), 1u);
  // Made before the ship's move, and after this frame's shot walk.
  EXPECT_EQ(shots[0]->X, 400.0f);
  EXPECT_EQ(shots[0]->Y, 300.0f);
}

TEST_F(FrameTest, EnemiesAreDrawnAtTheirPositionAfterTheirUpdate) {
  // Solid 32x32 sprites over a cleared screen. Kind 2 flies 2 px a frame
  // straight at the ship at (400, 300); at y an enemy covers rows
  // y - 16 .. y + 15.
  AddEnemy(400, 100, 2);  // lives: down to y 102
  AddEnemy(400, 500, 2);  // shot down in its update, after moving up to y 498
  random->values = {2, 600, 800};  // its replacement, first seen next frame
  arena::Bullet::Create(game, 400, 500, 180, 0);
  arena::ComposeFrame(game);
  ASSERT_EQ(game.Player.Kills, 1);
  const struct {
    int first_row, last_row;
  } drawn[] = {{86, 117}, {482, 513}};
  for (const auto& d : drawn) {
    SCOPED_TRACE(testing::Message() << "rows " << d.first_row << ".." << d.last_row);
    EXPECT_EQ(Pixel(400, d.first_row - 1), kCleared);
    EXPECT_EQ(Pixel(400, d.first_row), kSolid);
    EXPECT_EQ(Pixel(400, d.last_row), kSolid);
    EXPECT_EQ(Pixel(400, d.last_row + 1), kCleared);
  }
}

}  // namespace
}  // namespace arena_test

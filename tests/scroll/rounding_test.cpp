// A record whose move lands a hair below a whole number in double and on it
// once rounded to a float: everything that reads its position afterwards
// must see the stored float. 303.299988f + 1.70000005 is 304.9999878 in
// double, which rounds to exactly 305.0f; x + 16 then truncates to 321, where
// the unrounded sum would give 320. The build's floating-point flags keep the
// compiler from reusing the unrounded value (see the top-level CMakeLists).

#include "records_fixture.h"

namespace scroll_test {
namespace {

constexpr float kStartX = 303.299988f;
constexpr float kStartY = 211.5f;
constexpr float kSpeed = 1.70000005f;
constexpr int kRight = 270;

class RoundingTest : public ScrollTest {
 protected:
  scroll::Z& AddEnemy(int kind, int hp, int timer) { return AddObject(kStartX, kStartY, kSpeed, kRight, kind, hp, timer); }
};

TEST_F(RoundingTest, MovedPositionIsTheRoundedFloat) {
  scroll::Z& enemy = AddEnemy(3, 9, 20);
  scroll::UpdateObjects(game);
  EXPECT_EQ(enemy.x, 305.0f);
  EXPECT_EQ(enemy.y, 211.5f);
}

// Each kind starts its shots 16 pixels right of its moved corner.
TEST_F(RoundingTest, ShotsStartFromTheRoundedPosition) {
  const struct {
    int kind, timer;
    const char* what;
    int shot_y;
  } cases[] = {
      {3, 9, "aimed burst", 211 + 32},
      {5, 20, "spray", 211 + 15},
  };
  game.ShipX = 305.0f;
  game.ShipY = 400.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game.ShotList.Clear();
    game.ObjectList.Clear();
    AddEnemy(c.kind, 9, c.timer);
    scroll::UpdateObjects(game);
    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->x, 321.0f);
    EXPECT_EQ(shots[0]->y, static_cast<float>(c.shot_y));
  }
}

TEST_F(RoundingTest, RingStartsFromTheRoundedPosition) {
  AddEnemy(4, 5000, 40);
  scroll::UpdateObjects(game);
  const auto shots = Shots();
  ASSERT_EQ(shots.size(), 72u);
  for (const scroll::S* shot : shots) {
    EXPECT_EQ(shot->x, 321.0f);
    EXPECT_EQ(shot->y, 226.0f);
  }
}

// The explosion is centred on the truncated corner, 305: with rx 1 and ry 1
// every piece lands at 305 - 25 + 1 = 281 and 211 - 25 + 1 = 187.
TEST_F(RoundingTest, DeathExplodesAtTheRoundedPosition) {
  random->values = {1};  // one bonus
  for (int v : {10, 1, 1}) random->values.push_back(v);  // r, ry, rx
  for (int piece = 0; piece < 8; ++piece) {
    for (int v : {28, 90, 1, 1}) random->values.push_back(v);  // h, a, ry, rx
  }
  game.ShipY = 0.0f;  // above the enemy: no aimed shot
  AddEnemy(3, 5000, 9);
  scroll::UpdateObjects(game);
  const auto objects = Objects();
  ASSERT_EQ(objects.size(), 9u);  // the enemy is gone: a bonus and 8 pieces
  EXPECT_EQ(objects[0]->kind, 6);
  EXPECT_EQ(objects[0]->x, 306.0f);  // 305.0f + 1
  EXPECT_EQ(objects[0]->y, 212.0f);  // 211.5f + 1 = 212.5f, truncated
  for (std::size_t i = 1; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]->kind, 8);
    EXPECT_EQ(objects[i]->x, 281.0f);
    EXPECT_EQ(objects[i]->y, 187.0f);
  }
}

}  // namespace
}  // namespace scroll_test

/*
 * Checks scroll::Overlap and scroll::CheckCollisions on a fixture that places shots and objects
 * with AddShot and AddObject, scripts random draws in random->values and records each draw's
 * bounds in random->calls. Boxes that share only an edge or a corner count as touching, and
 * fractional positions are truncated toward zero before the test. An hp of 5000 marks an object
 * destroyed. Several tests then run scroll::UpdateObjects to show that the marked object scores
 * and explodes in the object walk that follows the collision pass.
 */
#include "records_fixture.h"

namespace scroll_test {
namespace {

// Boxes are closed on both sides. The first spans 0..6, so a box starting at 6 touches and one at
// 7 misses. Likewise -12 plus 32 reaches 20, the second box's top, while -13 stops at 19. Each
// case is also run with the boxes swapped.
TEST(Overlap, TouchingBoxesOverlapAndOrderDoesNotMatter) {
  const struct {
    int x1, y1, w1, h1, x2, y2, w2, h2;
    // Compared exactly, so Overlap must return exactly 1 or 0.
    float result;
  } cases[] = {
      {0, 0, 6, 6, 6, 0, 6, 6, 1.0f},     // shared edge, right
      {0, 0, 6, 6, 7, 0, 6, 6, 0.0f},     // one pixel apart
      {0, 0, 6, 6, 6, 6, 6, 6, 1.0f},     // shared corner
      {0, 0, 6, 6, 0, 7, 6, 6, 0.0f},     // one pixel below
      {0, 0, 6, 6, -7, 0, 6, 6, 0.0f},    // one pixel left
      {0, 0, 6, 6, -6, -6, 6, 6, 1.0f},   // corner, up-left
      {10, 10, 2, 2, 0, 0, 32, 32, 1.0f}, // inside
      {-12, -12, 32, 32, 12, 20, 6, 6, 1.0f},
      {-12, -13, 32, 32, 12, 20, 6, 6, 0.0f},
      {0, 0, 0, 0, 0, 0, 0, 0, 1.0f},     // two points on one pixel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scroll::Overlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.result)
        << c.x1 << "," << c.y1 << " vs " << c.x2 << "," << c.y2;
    EXPECT_EQ(scroll::Overlap(c.x2, c.y2, c.w2, c.h2, c.x1, c.y1, c.w1, c.h1), c.result) << "swapped";
  }
}

class CollisionsTest : public ScrollTest {
 protected:
  CollisionsTest() {
    game.ShipX = 300.0f;
    game.ShipY = 300.0f;  // hit box 312..318 x 320..326, body 300..332 x 300..348
  }
  // Queues the 32 draws of one explosion, four per piece for eight pieces. With both offsets at
  // 25, each piece lands on the exploding thing's truncated corner, corner - 25 + 25. Cases that
  // expect no explosion leave these draws unused.
  void ScriptExplosion() {
    for (int k = 0; k < 8; ++k) {
      for (int v : {30, 10, 25, 25}) random->values.push_back(v);
    }
  }
};

// A shield above zero absorbs the shot with no draw. At zero or below, one draw between 3 and 1
// decides the outcome. A 1 costs a life, resets the shield to 180 and explodes the ship: 1 + 32
// draws, eight voices and eight objects. A 2 or 3 leaves lives and shield alone.
TEST_F(CollisionsTest, EnemyShotOnTheShip) {
  const struct {
    int shield;
    std::vector<double> draws;
    int lives;
    int shield_after;
    std::size_t draw_calls;
  } cases[] = {
      {1, {}, 3, 1, 0},      // shielded: absorbed without a draw
      {100, {}, 3, 100, 0},  //
      {0, {1}, 2, 180, 1 + 32},
      {-40, {1}, 2, 180, 1 + 32},
      {0, {2}, 3, 0, 1},
      {0, {3}, 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shield " << c.shield << " draw " << (c.draws.empty() ? 0 : c.draws[0]));
    game.ShotList.Clear();
    game.ObjectList.Clear();
    random->calls.clear();
    // The deciding draw is queued first so it comes before the explosion's draws.
    random->values.assign(c.draws.begin(), c.draws.end());
    ScriptExplosion();
    game.Shield = c.shield;
    game.Lives = 3;
    // 318.9 and 326.9 truncate to 318 and 326, the hit box's far corner.
    AddShot(318.9f, 326.9f, 0, 2.0f, 2);  // its corner touches the hit box's corner
    const std::size_t voices = Voices();
    scroll::CheckCollisions(game);
    EXPECT_TRUE(game.ShotList.Empty()) << "absorbed in every case";
    EXPECT_EQ(game.Lives, c.lives);
    EXPECT_EQ(game.Shield, c.shield_after);
    EXPECT_EQ(random->calls.size(), c.draw_calls);
    if (!random->calls.empty()) {
      EXPECT_EQ(random->calls[0].a, 3);
      EXPECT_EQ(random->calls[0].b, 1);
    }
    // Only the losing draw explodes the ship, so a drop to two lives stands for the explosion.
    const bool exploded = c.lives == 2;
    EXPECT_EQ(Voices() - voices, exploded ? 8u : 0u);
    ASSERT_EQ(game.ObjectList.Size(), exploded ? 8u : 0u);
    if (exploded) {
      // At the ship's corner: 300 - 25 + 25.
      EXPECT_EQ(Objects()[0]->x, 300.0f);
      EXPECT_EQ(Objects()[0]->y, 300.0f);
    }
  }
}

// The shot at 319 misses the hit box (312..318) by one pixel. The ship ignores its own kind 1
// shot, and an enemy ignores a kind 2 shot, so all three stay in flight and nothing is drawn.
TEST_F(CollisionsTest, ShotsThatMissOrAreOfTheOtherSideDoNothing) {
  AddShot(319.0f, 320.0f, 0, 2.0f, 2);       // one pixel right of the hit box
  AddShot(314.0f, 318.0f, 0, 2.0f, 1);       // the ship's own shot on its hit box
  scroll::Z& enemy = AddObject(100, 100, 0.0f, 180, 3, 9, 50);
  AddShot(110.0f, 110.0f, 0, 2.0f, 2);       // an enemy shot on an enemy
  scroll::CheckCollisions(game);
  EXPECT_EQ(game.ShotList.Size(), 3u);
  EXPECT_EQ(enemy.hp, 9);
  EXPECT_TRUE(random->calls.empty());
  EXPECT_EQ(game.Lives, 3);
}

// The first shot's losing draw sets the shield to 180 before the second shot is checked, so the
// second is absorbed: one life and one explosion.
TEST_F(CollisionsTest, TwoEnemyShotsInOneFrameCostOneLife) {
  random->values = {1};
  ScriptExplosion();
  AddShot(314.0f, 322.0f, 0, 2.0f, 2);
  AddShot(315.0f, 321.0f, 0, 2.0f, 2);
  scroll::CheckCollisions(game);
  EXPECT_TRUE(game.ShotList.Empty());
  EXPECT_EQ(game.Lives, 2);
  EXPECT_EQ(game.Shield, 180);
  EXPECT_EQ(random->calls.size(), 1u + 32u) << "the second shot is absorbed without a draw";
  EXPECT_EQ(game.ObjectList.Size(), 8u) << "one explosion";
}

// A kind 1 shot is tested against every object before it is removed, taking one hp each from a and
// b. Kinds 6 and 8 and an object already marked 5000 are passed over. The shot that touches
// nothing stays.
TEST_F(CollisionsTest, OneShipShotHitsEveryEnemyItTouchesAndLeavesOnce) {
  scroll::Z& a = AddObject(100, 100, 0.0f, 180, 3, 9, 50);
  scroll::Z& bonus = AddObject(100, 100, 0.0f, 180, 6, 1, 1);
  scroll::Z& b = AddObject(120, 100, 0.0f, 180, 5, 6, 50);
  scroll::Z& dead = AddObject(100, 100, 0.0f, 180, 4, 5000, 50);
  scroll::Z& debris = AddObject(100, 100, 0.0f, 180, 8, 30, 0);
  AddShot(126.0f, 110.0f, 0, 20.0f, 1);  // touches a's right edge and lies in b
  AddShot(400.0f, 400.0f, 0, 20.0f, 1);  // far from everything
  scroll::CheckCollisions(game);
  EXPECT_EQ(a.hp, 8);
  EXPECT_EQ(b.hp, 5);
  EXPECT_EQ(bonus.hp, 1) << "bonuses cannot be shot";
  EXPECT_EQ(dead.hp, 5000) << "a destroyed enemy takes no more hits";
  EXPECT_EQ(debris.hp, 30);
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0]->x, 400.0f);
}

// Both shots land in one pass and take hp 1 to -1. The pass then marks the enemy 5000, and the
// next object walk scores it once, at 100 per kind.
TEST_F(CollisionsTest, TwoShotsOnAnEnemyWithOneHitPointDestroyItOnce) {
  scroll::Z& enemy = AddObject(100, 100, 0.0f, 180, 3, 1, 50);
  AddShot(110.0f, 110.0f, 0, 20.0f, 1);
  AddShot(112.0f, 112.0f, 0, 20.0f, 1);
  scroll::CheckCollisions(game);
  EXPECT_TRUE(game.ShotList.Empty());
  EXPECT_EQ(enemy.hp, 5000) << "-1 after the shot walk, then marked";
  // One bonus (n, then r, ry and rx, all 1), then the explosion's draws.
  random->values = {1, 1, 1, 1};
  ScriptExplosion();
  const int score = game.Score;
  scroll::UpdateObjects(game);
  EXPECT_EQ(game.Score, score + 300);
  // The second pair of passes finds no enemy left to score.
  scroll::CheckCollisions(game);
  scroll::UpdateObjects(game);
  EXPECT_EQ(game.Score, score + 300) << "destroyed once";
}

// Ramming marks the enemy 5000 and explodes it at its corner with no draw of its own. Without
// shield the ship loses a life and the shield becomes 180. A shield of 1 or 179 leaves both alone.
// The following walk destroys the enemy: 300 points and a second explosion, 16 voices in all.
TEST_F(CollisionsTest, RammingCostsALifeOnlyWithoutShieldAndExplodesTwice) {
  const struct {
    int shield;
    int lives, shield_after;
  } cases[] = {{0, 2, 180}, {1, 3, 1}, {179, 3, 179}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shield " << c.shield);
    game.ObjectList.Clear();
    game.Lives = 3;
    game.Shield = c.shield;
    game.Score = 0;
    random->calls.clear();
    // Bottom edge 320 touches the hit box's top edge.
    scroll::Z& enemy = AddObject(290.5f, 288.0f, 0.0f, 180, 3, 9, 50);
    ScriptExplosion();
    const std::size_t voices = Voices();
    scroll::CheckCollisions(game);
    EXPECT_EQ(game.Lives, c.lives);
    EXPECT_EQ(game.Shield, c.shield_after);
    EXPECT_EQ(enemy.hp, 5000);
    EXPECT_EQ(random->calls.size(), 32u) << "no draw for the ram itself";
    // The enemy first, then the eight pieces of the ram's explosion.
    ASSERT_EQ(game.ObjectList.Size(), 1u + 8u);
    EXPECT_EQ(Objects()[1]->x, 290.0f) << "explosion at the enemy's truncated corner";
    EXPECT_EQ(Objects()[1]->y, 288.0f);
    random->values = {1, 1, 1, 1};
    ScriptExplosion();
    scroll::UpdateObjects(game);
    EXPECT_EQ(game.Score, 300);
    EXPECT_EQ(Voices() - voices, 16u);
    // The first explosion's debris is reached by the walk; the second's waits.
    EXPECT_EQ(game.ObjectList.Size(), 8u + 1u + 8u);
  }
}

// The ship's shot takes hp 1 to 0, and in the same pass the ram marks the enemy 5000. The ship
// loses a life as with any unshielded ram. The walk then scores kind 4 at 400, fires its 72-shot
// ring and explodes it a second time.
TEST_F(CollisionsTest, EnemyShotDownAndTouchingTheShipIsRammedToo) {
  // hp 1 and the ship's shot on it; its box 290..322 x 290..322 touches
  // the hit box 312..318 x 320..326.
  scroll::Z& enemy = AddObject(290.0f, 290.0f, 0.0f, 180, 4, 1, 50);
  AddShot(295.0f, 295.0f, 0, 20.0f, 1);
  random->values.clear();
  // Pieces with ry and rx of 1 land at 290 - 25 + 1 = 266, which tells this explosion apart from
  // the second.
  for (int k = 0; k < 8; ++k) {
    for (int v : {30, 90, 1, 1}) random->values.push_back(v);  // the ram's debris at (266, 266)
  }
  const std::size_t voices = Voices();
  scroll::CheckCollisions(game);
  EXPECT_TRUE(game.ShotList.Empty());
  EXPECT_EQ(enemy.hp, 5000) << "marked by the ram, not left at 0";
  EXPECT_EQ(game.Lives, 2);
  EXPECT_EQ(game.Shield, 180);
  ASSERT_EQ(game.ObjectList.Size(), 1u + 8u);
  EXPECT_EQ(Objects()[1]->x, 266.0f) << "the ram's explosion at the enemy's corner";
  EXPECT_EQ(Objects()[1]->y, 266.0f);

  // The object walk of the same frame destroys it: its second explosion,
  // its points and its ring.
  random->values = {1, 1, 1, 1};
  ScriptExplosion();
  game.Score = 0;
  scroll::UpdateObjects(game);
  EXPECT_EQ(game.Score, 400);
  EXPECT_EQ(Voices() - voices, 16u) << "two explosions";
  EXPECT_EQ(game.ShotList.Size(), 72u);
  EXPECT_EQ(game.ObjectList.Size(), 8u + 1u + 8u) << "the first debris, then the bonus and the second";
}

// ShipX 140 puts the hit box at 152..158, inside the enemy's 140..172. -12.5 and -12.9 truncate to
// -12, whose bottom, -12 + 32 = 20, meets the hit box top. -13.0 and -13.5 give -13 and a bottom
// of 19. Rounding down instead would miss at -12.5.
TEST_F(CollisionsTest, TruncationTowardZeroLetsAnEnemyAtMinusTwelveAndAHalfTouch) {
  game.ShipX = 140.0f;
  game.ShipY = 0.0f;  // hit box top at 20
  const struct {
    float y;
    bool rammed;
  } cases[] = {{-12.5f, true}, {-12.9f, true}, {-13.0f, false}, {-13.5f, false}};
  for (const auto& c : cases) {
    game.ObjectList.Clear();
    game.Lives = 3;
    game.Shield = 0;
    ScriptExplosion();
    scroll::Z& enemy = AddObject(140.0f, c.y, 0.0f, 180, 3, 9, 50);
    scroll::CheckCollisions(game);
    EXPECT_EQ(enemy.hp == 5000, c.rammed) << c.y;
    EXPECT_EQ(game.Lives, c.rammed ? 2 : 3) << c.y;
    // Drops the draws a miss left unused, so the next case starts from an empty queue.
    random->values.clear();
  }
}

// A kind 6 object touching the body box 300..332 x 300..348 is removed for 1000 points and one
// voice, whatever the shield. No draw is made and lives and shield stay the same. The cases fit a
// 24-pixel bonus box: 276 + 24 reaches 300, while 275 + 24 stops at 299.
TEST_F(CollisionsTest, BonusIsCollectedByTheBodyBoxShieldOrNot) {
  const struct {
    float x, y;
    int shield;
    bool collected;
  } cases[] = {
      {276.0f, 276.0f, 0, true},    // corner to corner, up-left
      {332.0f, 348.0f, 180, true},  // corner to corner, down-right, shielded
      {333.0f, 300.0f, 0, false},   // one pixel right
      {300.0f, 275.0f, 5, false},   // one pixel above
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    game.ObjectList.Clear();
    game.Score = 0;
    game.Shield = c.shield;
    AddObject(c.x, c.y, 2.0f, 180, 6, 1, 1);
    const std::size_t voices = Voices();
    scroll::CheckCollisions(game);
    EXPECT_EQ(game.ObjectList.Empty(), c.collected);
    EXPECT_EQ(game.Score, c.collected ? 1000 : 0);
    EXPECT_EQ(Voices() - voices, c.collected ? 1u : 0u);
    EXPECT_EQ(game.Lives, 3);
    EXPECT_EQ(game.Shield, c.shield);
  }
  EXPECT_TRUE(random->calls.empty());
}

// Even with no shot present, the collision pass marks objects whose hp is zero or below as 5000,
// debris and enemy alike. The hp 1 debris and the bonus are left alone.
TEST_F(CollisionsTest, SpentObjectsAreMarkedWithoutAnyShotInFlight) {
  scroll::Z& debris = AddObject(100, 100, 1.5f, 30, 8, 0, 0);
  scroll::Z& spent_enemy = AddObject(200, 100, 1.0f, 180, 5, -2, 0);
  scroll::Z& live_debris = AddObject(100, 200, 1.5f, 30, 8, 1, 0);
  scroll::Z& bonus = AddObject(200, 200, 1.5f, 180, 6, 1, 1);
  scroll::CheckCollisions(game);
  EXPECT_EQ(debris.hp, 5000);
  EXPECT_EQ(spent_enemy.hp, 5000);
  EXPECT_EQ(live_debris.hp, 1);
  EXPECT_EQ(bonus.hp, 1);
  EXPECT_TRUE(random->calls.empty()) << "a spent enemy is not exploded here";
}

}  // namespace
}  // namespace scroll_test

#include "arena_fixture.h"

namespace arena_test {
namespace {

class EnemyTest : public ArenaTest {
 protected:
  EnemyTest() {
    // Ship far away in a corner so it touches nothing unless a test says so.
    game.Player.X = 790;
    game.Player.Y = 590;
  }
  // An enemy that does not move this frame (speed 0), so shots placed on it
  // stay on it.
  arena::Enemy& StillEnemy(float x, float y, int kind) {
    arena::Enemy& e = AddEnemy(x, y, kind);
    e.Speed = 0;
    return e;
  }
  // Updates one enemy the way the frame's walk does, holding it so that it
  // outlives its own removal.
  void UpdateHeld(arena::Enemy& target) {
    game.Enemies.List.Walk([&](arena::Enemy& e) {
      if (&e == &target) e.Update(game);
    });
  }
  void EnemyWalk() {
    game.Enemies.List.Walk([&](arena::Enemy& e) {
      e.Update(game);
      e.Draw(game);
      drawn.push_back(&e);
    });
  }
  std::vector<arena::Enemy*> drawn;
};

TEST_F(EnemyTest, KindsDieAfterThreeTwoAndOneShots) {
  const struct {
    int kind;
    int shots;
  } cases[] = {{0, 3}, {1, 2}, {2, 1}};
  for (const auto& c : cases) {
    game.Enemies.List.Clear();
    game.Player.Kills = 0;
    game.Player.Score = 0;
    random->values.assign(30, 1.0);
    arena::Enemy& e = StillEnemy(100, 100, c.kind);
    int frames = 0;
    while (game.Player.Kills == 0 && frames < 10) {
      arena::Bullet::Create(game, 100, 100, 0, 0);
      UpdateHeld(e);
      ++frames;
      EXPECT_TRUE(game.Bullets.List.Empty()) << "a hit removes the shot even when the enemy lives";
    }
    EXPECT_EQ(frames, c.shots) << "kind " << c.kind;
    EXPECT_EQ(game.Player.Score, 11.0f);
  }
}

TEST_F(EnemyTest, DoubleKillCountsTwiceSpawnsForEachKillRemovesOnce) {
  const struct {
    int kills_before;
    float points;
    std::size_t spawned;  // the second Die spawns the extra one when its kill is the tenth
  } cases[] = {{4, 15 + 16, 2}, {8, 19 + 20, 3}, {9, 20 + 21, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kills_before << " kills before");
    game.Enemies.List.Clear();
    game.Bullets.List.Clear();
    random->calls.clear();
    game.Player.Kills = c.kills_before;
    game.Player.Score = 0;
    // kind, y, x for each spawn, in the order they are made
    random->values = {0, 50, 60, 1, 70, 80, 2, 90, 100};
    arena::Enemy& e = StillEnemy(100, 100, 2);
    arena::Bullet::Create(game, 100, 100, 0, 0);
    arena::Bullet::Create(game, 101, 101, 0, 0);
    UpdateHeld(e);
    EXPECT_EQ(game.Player.Kills, c.kills_before + 2);
    EXPECT_EQ(game.Player.Score, c.points);
    EXPECT_TRUE(game.Bullets.List.Empty());
    EXPECT_EQ(random->calls.size(), 3 * c.spawned);
    const auto enemies = Enemies();
    ASSERT_EQ(enemies.size(), c.spawned) << "the dead one is gone";
    const float xs[] = {60, 80, 100};
    const float ys[] = {50, 70, 90};
    for (std::size_t i = 0; i < c.spawned; ++i) {
      EXPECT_EQ(enemies[i]->Typ, static_cast<int>(i)) << i;
      EXPECT_EQ(enemies[i]->X, xs[i]) << i;
      EXPECT_EQ(enemies[i]->Y, ys[i]) << i;
    }
  }
}

TEST_F(EnemyTest, TenthKillSpawnsTheExtraEnemyFirst) {
  game.Player.Kills = 9;
  random->values = {1, 11, 12, 2, 21, 22};
  arena::Enemy& e = StillEnemy(100, 100, 2);
  arena::Bullet::Create(game, 100, 100, 0, 0);
  UpdateHeld(e);
  const auto enemies = Enemies();
  ASSERT_EQ(enemies.size(), 2u);
  EXPECT_EQ(enemies[0]->Typ, 1);
  EXPECT_EQ(enemies[0]->Y, 11.0f);
  EXPECT_EQ(enemies[0]->X, 12.0f);
  EXPECT_EQ(enemies[1]->Typ, 2);
  EXPECT_EQ(enemies[1]->X, 22.0f);
  // Draw order: kind, then y from 1 to 600, then x from 1 to 800.
  ASSERT_EQ(random->calls.size(), 6u);
  const double bounds[][2] = {{0, 2}, {1, 600}, {1, 800}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(random->calls[i].is_int);
    EXPECT_EQ(random->calls[i].a, bounds[i % 3][0]);
    EXPECT_EQ(random->calls[i].b, bounds[i % 3][1]);
  }
}

TEST_F(EnemyTest, CollisionPositionsAreTruncatedTowardZero) {
  // 1x1 pictures, unrotated (the ship straight below): they touch only
  // when the truncated positions coincide.
  game.Enemies.Images[2] = SolidImage(1, 1);
  game.Bullets.Image = SolidImage(1, 1);
  const struct {
    float enemy_x;
    float shot_x;
    bool hit;
  } cases[] = {{10.9f, 10.0f, true}, {10.9f, 11.0f, false}, {-0.7f, 0.0f, true}, {-0.7f, -1.0f, false}};
  for (const auto& c : cases) {
    game.Enemies.List.Clear();
    game.Bullets.List.Clear();
    random->values.assign(3, 1.0);
    game.Player.X = c.enemy_x;
    arena::Enemy& e = StillEnemy(c.enemy_x, 50, 2);
    arena::Bullet::Create(game, c.shot_x, 50, 0, 0);
    UpdateHeld(e);
    EXPECT_EQ(game.Bullets.List.Empty(), c.hit) << c.enemy_x << " vs " << c.shot_x;
  }
}

TEST_F(EnemyTest, ShipContactSetsGameOverAndTheFrameGoesOn) {
  game.Player.X = 200;
  game.Player.Y = 200;
  random->values.assign(3, 1.0);
  AddEnemy(210, 200, 0);                 // touching the ship after its move
  arena::Enemy& far = AddEnemy(600, 500, 2);
  arena::Bullet::Create(game, 210, 200, 0, 0);  // on the touching enemy
  const float far_y = far.Y;
  EnemyWalk();
  EXPECT_EQ(game.GameOver, 1);
  EXPECT_TRUE(game.Bullets.List.Empty()) << "the shots are still tested";
  EXPECT_NE(far.Y, far_y) << "the other enemies still move";
  EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(EnemyTest, EnemyMovesTowardTheShipAfterTurning) {
  game.Player.X = 400;
  game.Player.Y = 300;
  arena::Enemy& e = AddEnemy(400, 100, 2);  // above the ship, speed 2
  EnemyWalk();
  EXPECT_EQ(e.Angle, 0.0f);
  EXPECT_EQ(e.X, 400.0f);
  EXPECT_EQ(e.Y, 102.0f);
}

TEST_F(EnemyTest, ShipContactIsTestedAtThePositionJustMovedTo) {
  // Solid 32x32 ship at (400, 300): rows 284..315. A kind-2 enemy straight
  // above moves 2 px down; at y it covers rows y - 16 .. y + 15.
  game.Player.X = 400;
  game.Player.Y = 300;
  game.Player.Heading = 0;
  const struct {
    float y;  // before the move
    int game_over;
  } cases[] = {
      {267, 1},  // 251..282 before, 253..284 after: touching
      {265, 0},  // 251..282 after
  };
  for (const auto& c : cases) {
    game.Enemies.List.Clear();
    game.GameOver = 0;
    arena::Enemy& e = AddEnemy(400, c.y, 2);
    UpdateHeld(e);
    EXPECT_EQ(e.Y, c.y + 2);
    EXPECT_EQ(game.GameOver, c.game_over) << "enemy from y " << c.y;
  }
}

TEST_F(EnemyTest, ReplacementsWalkedInTheSameFrameUnlessTheDeadWasLast) {
  // Dying enemy first: its replacement, appended behind the second enemy,
  // is reached by the same walk.
  random->values = {0, 100, 100, 0, 100, 100};
  StillEnemy(100, 300, 2);
  StillEnemy(300, 300, 0);
  arena::Bullet::Create(game, 100, 300, 0, 0);
  EnemyWalk();
  EXPECT_EQ(drawn.size(), 3u);

  // Dying enemy last: the replacement waits for the next frame.
  game.Enemies.List.Clear();
  drawn.clear();
  StillEnemy(300, 300, 0);
  StillEnemy(100, 300, 2);
  arena::Bullet::Create(game, 100, 300, 0, 0);
  EnemyWalk();
  EXPECT_EQ(drawn.size(), 2u) << "the dead enemy is still drawn once";
  EXPECT_EQ(Enemies().size(), 2u);
}

TEST_F(EnemyTest, SpawnsNeverAtZero) {
  // A real generator: the spawn draws start at 1.
  platform.SetRandomSource(std::make_unique<platform::Random>());
  platform.SeedRandom(7);
  for (int i = 0; i < 2000; ++i) {
    arena::Enemy& e = StillEnemy(-100, -100, 2);
    arena::Bullet::Create(game, -100, -100, 0, 0);
    UpdateHeld(e);
  }
  float min_x = 1e9f, min_y = 1e9f, max_x = 0, max_y = 0;
  for (auto* e : Enemies()) {
    min_x = std::min(min_x, e->X);
    min_y = std::min(min_y, e->Y);
    max_x = std::max(max_x, e->X);
    max_y = std::max(max_y, e->Y);
  }
  EXPECT_GE(min_x, 1.0f);
  EXPECT_GE(min_y, 1.0f);
  EXPECT_LE(max_x, 800.0f);
  EXPECT_LE(max_y, 600.0f);
}

}  // namespace
}  // namespace arena_test

/*
 * Covers the ship: `Player::Control` turns it with left and right, sets the throttle and fires
 * with a cone aim, and `Player::Update` moves it, stops it at the arena edges, drains points and
 * steps the shown score. `AngleTo`'s angle convention is also covered. Each case starts from the
 * fixture's ship at (400, 300) with speed 1 and scripted random draws.
 */
#include <cmath>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using platform::vk::kDown;
using platform::vk::kLeft;
using platform::vk::kRight;
using platform::vk::kSpace;

class PlayerTest : public ArenaTest {
 protected:
  void Control() { arena::Player::Control(game); }
  void Update() { arena::Player::Update(game); }
};

struct TurnCase {
  float start;
  bool left;
  bool right;
  std::vector<float> headings;
};

TEST_F(PlayerTest, HeadingSequences) {
  // Left takes 3 off each frame and right adds 3, and holding both cancels out. A left turn from
  // 0, 1 or 2 first lands on 362, 361 or 360, and 357 turned right comes out at 0, not 360.
  const TurnCase cases[] = {
      {0, true, false, {362, 359, 356, 353}},
      {1, true, false, {361, 358}},
      {2, true, false, {360, 357}},
      {357, false, true, {0, 3}},
      {359, false, true, {2, 5}},
      {45, true, true, {45, 45}},
      {0, true, true, {0}},
  };
  for (const TurnCase& c : cases) {
    game.Player.Heading = c.start;
    if (c.left) Hold(kLeft);
    if (c.right) Hold(kRight);
    for (float expected : c.headings) {
      Control();
      EXPECT_EQ(game.Player.Heading, expected) << "from " << c.start;
    }
    Release(kLeft);
    Release(kRight);
  }
}

TEST_F(PlayerTest, HeadingAboveThreeSixtyComesBackNextFrame) {
  const struct {
    float start;
    int key;
    float next;
  } cases[] = {{362, 0, 2}, {362, kLeft, 359}, {362, kRight, 5}};
  for (const auto& c : cases) {
    game.Player.Heading = c.start;
    if (c.key) Hold(c.key);
    Control();
    EXPECT_EQ(game.Player.Heading, c.next);
    if (c.key) Release(c.key);
  }
}

class ThrottleTest : public PlayerTest {
 protected:
  // The frame (1-based) in which the speed first equals target; `before`
  // gets the speed of the frame before it.
  int FramesToReach(float start, float target, float* before) {
    game.Player.Speed = start;
    for (int frame = 1; frame <= 200; ++frame) {
      const float previous = game.Player.Speed;
      Control();
      if (game.Player.Speed == target) {
        *before = previous;
        return frame;
      }
    }
    return -1;
  }
};

TEST_F(ThrottleTest, ReachesItsLimitsOnTheStatedFrames) {
  float before = 0;
  // With no keys the speed creeps up and then snaps to exactly 4: from 1 it takes 71 frames, and
  // from 2 it takes 36. The speed just before the snap is a little under 4.
  EXPECT_EQ(FramesToReach(1.0f, 4.0f, &before), 71);
  EXPECT_EQ(before, 3.9995530f);
  EXPECT_EQ(FramesToReach(2.0f, 4.0f, &before), 36);
  EXPECT_EQ(before, 3.9997766f);
  Hold(kDown);
  // Down brakes toward a floor of 2 in the same way, from just above 2.
  EXPECT_EQ(FramesToReach(4.0f, 2.0f, &before), 36);
  EXPECT_EQ(before, 2.0001118f);
  // One braked frame lifts the start speed to the floor at once.
  EXPECT_EQ(FramesToReach(1.0f, 2.0f, &before), 1);
}

TEST_F(PlayerTest, MovesAlongThreeSixtyMinusHeading) {
  const struct {
    float heading;
    float dx, dy;
  } cases[] = {{0, 0, 1}, {90, -1, 0}, {180, 0, -1}, {270, 1, 0}};
  for (const auto& c : cases) {
    game.Player.X = 400;
    game.Player.Y = 300;
    game.Player.Speed = 4.0f;
    game.Player.Heading = c.heading;
    Update();
    EXPECT_NEAR(game.Player.X, 400 + 4 * c.dx, 1e-4) << c.heading;
    EXPECT_NEAR(game.Player.Y, 300 + 4 * c.dy, 1e-4) << c.heading;
  }
}

TEST_F(PlayerTest, StopsExactlyAtTheArenaEdges) {
  const struct {
    float x, y, heading;
    float ex, ey;
  } cases[] = {{1, 300, 90, 0, 300}, {799, 300, 270, 800, 300}, {400, 599, 0, 400, 600}, {400, 1, 180, 400, 0}};
  for (const auto& c : cases) {
    game.Player.X = c.x;
    game.Player.Y = c.y;
    game.Player.Heading = c.heading;
    game.Player.Speed = 4.0f;
    for (int i = 0; i < 5; ++i) Update();
    EXPECT_EQ(game.Player.X, c.ex);
    EXPECT_NEAR(game.Player.Y, c.ey, 1e-3);
    // Moving sideways can leave a float-sized drift in y, so y is compared exactly only when the
    // edge being tested is a y edge.
    if (c.ey == 600 || c.ey == 0) {
      EXPECT_EQ(game.Player.Y, c.ey);
    }
  }
}

TEST_F(PlayerTest, PointsDrainBelowFullSpeedAndStopAtZero) {
  game.Player.Speed = 3.0f;
  game.Player.Score = 11.0f;
  for (int i = 0; i < 10; ++i) Update();
  // At speed 3 the score loses about 0.1 a frame, so 11 reaches 0 after 110 frames. The float
  // steps give 9.999996 after ten frames, not 10.
  EXPECT_EQ(game.Player.Score, 9.999996f);
  int frames = 10;
  while (game.Player.Score > 0.0f) {
    Update();
    ++frames;
  }
  EXPECT_EQ(frames, 110);
  game.Player.Score = 0.05f;
  Update();
  // The drain stops at 0: a score of 0.05 goes to 0, not below it.
  EXPECT_EQ(game.Player.Score, 0.0f);
  game.Player.Speed = 4.0f;
  game.Player.Score = 7.5f;
  Update();
  // At full speed 4 nothing drains.
  EXPECT_EQ(game.Player.Score, 7.5f);
}

TEST_F(PlayerTest, ShownPointsStepTowardTheScore) {
  const struct {
    int shown;
    float score;
    std::vector<int> sequence;
  } cases[] = {
      {15, 10.5f, {14, 13, 12, 11, 11, 11}},
      {10, 10.5f, {11, 11}},
      {0, 11.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11}},
  };
  for (const auto& c : cases) {
    game.Player.Speed = 4.0f;  // nothing drains
    game.Player.ShownScore = c.shown;
    game.Player.Score = c.score;
    for (int expected : c.sequence) {
      Update();
      EXPECT_EQ(game.Player.ShownScore, expected) << "from " << c.shown;
    }
  }
}

TEST_F(PlayerTest, DrainingFromElevenShowsElevenForNineFrames) {
  game.Player.Speed = 3.0f;
  game.Player.Score = 11.0f;
  game.Player.ShownScore = 11;
  for (int frame = 1; frame <= 10; ++frame) {
    Update();
    // The shown value stays 11 for frames 1 to 9, and drops to 10 only in frame 10, when the score
    // has fallen to 9.999996.
    EXPECT_EQ(game.Player.ShownScore, frame < 10 ? 11 : 10) << frame;
  }
}

TEST(AngleTo, ConventionTable) {
  const struct {
    float x1, y1, x2, y2;
    double expected;
  } cases[] = {{0, 0, 0, 0, 0},   {0, 0, 0, 1, 0},     {0, 0, 1, 0, 90},  {0, 0, 0, -1, 180},
               {0, 0, -1, 0, 270}, {5, 5, 6, 6, 45},   {5, 5, 4, 6, 315}, {400, 300, 400, 250, 180}};
  for (const auto& c : cases) {
    EXPECT_NEAR(arena::AngleTo(c.x1, c.y1, c.x2, c.y2), c.expected, 1e-9);
    EXPECT_GE(arena::AngleTo(c.x1, c.y1, c.x2, c.y2), 0.0);
    EXPECT_LT(arena::AngleTo(c.x1, c.y1, c.x2, c.y2), 360.0);
  }
}

// Firing

class FiringTest : public PlayerTest {
 protected:
  // Clock at 5000 ms, speed 4 so the throttle does not drain points, and 100 spread draws of 0
  // available.
  FiringTest() {
    backend.SetNowMicros(5'000'000);  // clock 5000 ms
    game.Player.Speed = 4.0f;
    random->values.assign(100, 0.0);
  }
};

TEST_F(FiringTest, NoShotWithoutSpaceAndTheClockIsNotRead) {
  Control();
  EXPECT_TRUE(Bullets().empty());
  // Without space no random draw is asked for.
  EXPECT_TRUE(random->calls.empty());
}

TEST_F(FiringTest, ShotsNeedTheClockPastTheNextShotTime) {
  game.Player.NextShotTime = 5000;
  Hold(kSpace);
  Control();
  EXPECT_TRUE(Bullets().empty()) << "5000 is not greater than 5000";
  AdvanceMs(1);
  Control();
  ASSERT_EQ(Bullets().size(), 1u);
  // A shot needs the clock strictly past `NextShotTime`, and firing sets it to now plus 100: 5001
  // + 100 = 5101.
  EXPECT_EQ(game.Player.NextShotTime, 5101);
  for (int ms : {50, 49}) {  // 5051, 5100: not past 5101
    AdvanceMs(ms);
    Control();
    EXPECT_EQ(Bullets().size(), 1u);
  }
  AdvanceMs(1);  // 5101: still equal
  Control();
  EXPECT_EQ(Bullets().size(), 1u);
  AdvanceMs(1);  // 5102
  Control();
  EXPECT_EQ(Bullets().size(), 2u);
}

TEST_F(FiringTest, ShotStartsAtTheShipWithAimPlusOneSpreadDraw) {
  Hold(kSpace);
  game.Player.Heading = 90;  // flying left: direction 270
  random->values = {-2.5};
  Control();
  ASSERT_EQ(Bullets().size(), 1u);
  const arena::Bullet& shot = *Bullets()[0];
  EXPECT_EQ(shot.X, 400.0f);
  EXPECT_EQ(shot.Y, 300.0f);
  EXPECT_EQ(shot.Speed, 10.0f);
  EXPECT_EQ(shot.Strength, 5.0f);
  ASSERT_EQ(random->calls.size(), 1u);
  EXPECT_FALSE(random->calls[0].is_int);
  // The spread is one real draw in the range -5 to 5.
  EXPECT_EQ(random->calls[0].a, -5.0);
  EXPECT_EQ(random->calls[0].b, 5.0);
  // The empty list keeps the aim at 0: the spread is added to it.
  EXPECT_EQ(game.Player.AimAngle, 0.0f);
  EXPECT_EQ(shot.Angle, -2.5f);
}

TEST_F(FiringTest, ConeIsComparedWithoutWrapAround) {
  Hold(kSpace);
  game.Player.Heading = 0;  // flying straight down: direction 360 - 0
  // Enemies are placed at the given direction in the same convention as the ship's movement: x
  // uses sin and y uses cos.
  const double r = 100;
  const struct {
    double direction;
    bool aimed;
  } cases[] = {{350, true}, {10, false}, {341, true}, {339, false}};
  for (const auto& c : cases) {
    game.Enemies.List.Clear();
    game.Player.AimAngle = 123.0f;
    const float ex = static_cast<float>(400 + r * std::sin(c.direction * arena::kDegToRad));
    const float ey = static_cast<float>(300 + r * std::cos(c.direction * arena::kDegToRad));
    AddEnemy(ex, ey, 0);
    // Moves the clock past the previous shot's delay, so every round fires.
    AdvanceMs(200);
    Control();
    if (c.aimed) {
      EXPECT_NEAR(game.Player.AimAngle, c.direction, 1e-3) << c.direction;
    } else {
      EXPECT_EQ(game.Player.AimAngle, 360.0f) << c.direction;
    }
  }
}

TEST_F(FiringTest, FirstEnemyInListOrderWinsNotTheNearest) {
  Hold(kSpace);
  game.Player.Heading = 180;  // flying up: direction 180
  AddEnemy(400 - 30, 300 - 300, 0);  // in the cone, far, off the line
  AddEnemy(400, 300 - 50, 0);        // in the cone, near, on the line
  Control();
  // The aim goes to the first enemy in list order that lies in the cone, even though a nearer one
  // sits on the flight line.
  EXPECT_NEAR(game.Player.AimAngle, arena::AngleTo(400, 300, 370, 0), 1e-4);
}

TEST_F(FiringTest, AimWalksPastAnEnemyOutsideTheConeToALaterOneInside) {
  Hold(kSpace);
  game.Player.Heading = 180;  // flying up: direction 180
  AddEnemy(500, 300, 0);      // straight right: direction 90, outside
  AddEnemy(410, 100, 0);      // above and a little right: inside
  Control();
  const float toward_second = static_cast<float>(arena::AngleTo(400, 300, 410, 100));
  ASSERT_GT(std::fabs(toward_second - 180.0f), 1.0f) << "the aim differs from the line of flight";
  EXPECT_EQ(game.Player.AimAngle, toward_second);
  ASSERT_EQ(Bullets().size(), 1u);
  EXPECT_EQ(Bullets()[0]->Angle, toward_second) << "aim plus a spread of 0";
}

TEST_F(FiringTest, EnemyOutsideTheConeAimsAlongTheFlight) {
  Hold(kSpace);
  game.Player.Heading = 270;  // flying right: direction 90
  AddEnemy(400, 100, 0);       // straight above: direction 180
  Control();
  // With no enemy in the cone, the aim is the flight direction 360 - 270 = 90.
  EXPECT_EQ(game.Player.AimAngle, 90.0f);
}

}  // namespace
}  // namespace arena_test

/*
 * Checks shot flight through the fixture's table values: `Bullet::Create` places a shot, and the
 * test's shot walk updates and draws each listed shot once, recording position and canvas
 * rotation. The tests pin 10 px steps along an angle where 0 points down the screen, removal once
 * the truncated position leaves the 0..800 by 0..600 arena, a draw rotation of 360 minus the
 * angle, and `InsideBox` with corners in either order.
 */
#include "arena_fixture.h"

namespace arena_test {
namespace {

class BulletTest : public ArenaTest {
 protected:
  // Updates and draws every shot once, as the frame's shot walk does, and
  // records where each draw happened and at which rotation.
  void ShotWalk() {
    game.Bullets.List.Walk([&](arena::Bullet& b) {
      b.Update(game);
      b.Draw(game);
      // Rotation is read straight after `Draw`, so it is the rotation that draw set.
      draws.push_back({b.X, b.Y, platform.canvas().Rotation()});
    });
  }
  struct DrawRecord {
    float x, y, rotation;
  };
  std::vector<DrawRecord> draws;
};

TEST_F(BulletTest, FlightStraightDownLeavesAfterThirtyOneFrames) {
  arena::Bullet::Create(game, 400, 300, 0, 0);
  int frames = 0;
  while (!game.Bullets.List.Empty() && frames < 100) {
    ShotWalk();
    ++frames;
  }
  // From y 300 at 10 px a frame, frame 30 reaches 600, which is still inside. Frame 31 reaches
  // 610, draws there, and then drops the shot, so there are 31 walks and 31 draws.
  EXPECT_EQ(frames, 31);
  ASSERT_EQ(draws.size(), 31u);
  EXPECT_EQ(draws.back().x, 400.0f);
  EXPECT_EQ(draws.back().y, 610.0f);
  for (const auto& d : draws) EXPECT_EQ(d.x, 400.0f);
}

TEST_F(BulletTest, AnglesMoveTheShotTenPixelsAFrame) {
  const struct {
    float angle, dx, dy;
  } cases[] = {{90, 10, 0}, {180, 0, -10}, {270, -10, 0}, {-90, -10, 0}, {450, 10, 0}};
  for (const auto& c : cases) {
    game.Bullets.List.Clear();
    arena::Bullet::Create(game, 400, 300, c.angle, 0);
    ShotWalk();
    EXPECT_NEAR(draws.back().x, 400 + c.dx, 1e-4) << c.angle;
    EXPECT_NEAR(draws.back().y, 300 + c.dy, 1e-4) << c.angle;
  }
}

TEST_F(BulletTest, ArenaBoundsUseTruncatedPositions) {
  // Each shot starts 10 px before the tested position and flies onto it.
  const struct {
    float x, y;
    float angle;
    bool stays;
  } cases[] = {
      {-0.5f, 300, 270, true},  {-1.0f, 300, 270, false}, {800.99f, 300, 90, true}, {801.0f, 300, 90, false},
      {400, -0.5f, 180, true},  {400, -1.0f, 180, false}, {400, 600.99f, 0, true},  {400, 601.0f, 0, false},
  };
  for (const auto& c : cases) {
    game.Bullets.List.Clear();
    // Steps the start back 10 px against the flight direction, so one walk lands exactly on the
    // tested point.
    const float sx = c.angle == 270 ? c.x + 10 : c.angle == 90 ? c.x - 10 : c.x;
    const float sy = c.angle == 180 ? c.y + 10 : c.angle == 0 ? c.y - 10 : c.y;
    arena::Bullet::Create(game, sx, sy, c.angle, 0);
    draws.clear();
    ShotWalk();
    ASSERT_EQ(draws.size(), 1u) << "drawn also in the frame it leaves";
    EXPECT_NEAR(draws[0].x, c.x, 1e-4);
    EXPECT_NEAR(draws[0].y, c.y, 1e-4);
    EXPECT_EQ(!game.Bullets.List.Empty(), c.stays) << c.x << "," << c.y;
  }
}

TEST_F(BulletTest, DrawRotationIsThreeSixtyMinusAngle) {
  const struct {
    float angle, rotation;
  } cases[] = {{30, 330}, {-3, 363}, {365, -5}, {0, 360}};
  for (const auto& c : cases) {
    game.Bullets.List.Clear();
    arena::Bullet::Create(game, 400, 300, c.angle, 0);
    draws.clear();
    ShotWalk();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rotation, c.rotation);
  }
}

TEST_F(BulletTest, KindIsAcceptedAndNotRead) {
  arena::Bullet::Create(game, 1, 2, 3, 0);
  arena::Bullet::Create(game, 1, 2, 3, 7);
  const auto shots = Bullets();
  ASSERT_EQ(shots.size(), 2u);
  for (const arena::Bullet* s : shots) {
    // Both are the one kind of shot: speed and strength from the table.
    EXPECT_EQ(s->X, 1.0f);
    EXPECT_EQ(s->Y, 2.0f);
    EXPECT_EQ(s->Angle, 3.0f);
    EXPECT_EQ(s->Speed, 10.0f);
    EXPECT_EQ(s->Strength, 5.0f);
    EXPECT_EQ(s->Typ, 0);
  }
}

// `InsideBox` returns 1 or 0, the edges count as inside, and a box squeezed to the single point
// (5, 5) holds only that point.
TEST(InsideBox, CornersInAnyOrderEdgesIncluded) {
  const int corners[][4] = {{0, 0, 800, 600}, {800, 600, 0, 0}, {0, 600, 800, 0}};
  const struct {
    int x, y, inside;
  } points[] = {{0, 0, 1}, {800, 600, 1}, {800, 0, 1}, {400, 300, 1}, {801, 0, 0}, {-1, 300, 0}, {400, 601, 0}};
  for (const auto& c : corners) {
    for (const auto& p : points) {
      EXPECT_EQ(arena::InsideBox(p.x, p.y, c[0], c[1], c[2], c[3]), p.inside) << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(arena::InsideBox(5, 5, 5, 5, 5, 5), 1);
  EXPECT_EQ(arena::InsideBox(5, 6, 5, 5, 5, 5), 0);
  EXPECT_EQ(arena::InsideBox(4, 5, 5, 5, 5, 5), 0);
}

}  // namespace
}  // namespace arena_test

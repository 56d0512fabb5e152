/*
 * Checks what scroll::UpdateObjects does to each kind. Kind 3 aims from its corner at the ship's
 * and fires by a countdown, while kind 5 sprays one shot every update at a turning angle. An
 * object marked 5000 scores 100 per kind, releases bonuses and explodes in eight debris pieces; a
 * kind 4 also rings itself with 72 shots. Draws are scripted through random->values and their
 * bounds read from random->calls, and Marks() reads back what was drawn after ClearCanvas. Objects
 * made during the walk are moved later in the same walk only when an entry follows their maker.
 */
#include "records_fixture.h"

namespace scroll_test {
namespace {

class ObjectsTest : public ScrollTest {
 protected:
  // Explosion draws for one piece: h, a, ry, rx.
  void ScriptPiece(int h, int a, int ry, int rx) {
    // Pushes the four draws in the order one debris piece consumes them.
    for (int v : {h, a, ry, rx}) random->values.push_back(v);
  }
  // The collision pass and the object walk of one play frame.
  void Frame() {
    // Collisions run first, so an object marked in the pass is handled by the walk of the same
    // frame.
    scroll::CheckCollisions(game);
    scroll::UpdateObjects(game);
  }
};

// The expected angles fit -(90 + atan2(dy, dx)) in degrees, truncated toward zero, with dy and dx
// measured from the enemy's truncated corner to the ship's. For example, 104 right and 300 down
// give -160.88, so -160, and 360 left and one down give -269.84, so -269. The last case shows the
// fractions are dropped first. The shot starts 16 right of the corner and 32 below.
TEST_F(ObjectsTest, KindThreeAimsFromCornerToCorner) {
  const struct {
    float x, y, ship_x, ship_y;
    int angle;
  } cases[] = {
      {200, 100, 304, 400, -160},  // theta 70.88
      {300, 100, 300, 400, -180},  // straight below
      {110, 100, 468, 101, -90},   // far right, one pixel lower
      {500, 100, 140, 101, -269},  // far left, one pixel lower
      {200.9f, 100.6f, 304, 400, -160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "enemy " << c.x << ", " << c.y << " ship " << c.ship_x << ", " << c.ship_y);
    game.ShotList.Clear();
    game.ObjectList.Clear();
    game.ShipX = c.ship_x;
    game.ShipY = c.ship_y;
    AddObject(c.x, c.y, 0.0f, 180, 3, 9, 9);  // timer 9: this update counts it to 8
    scroll::UpdateObjects(game);
    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->angle, c.angle);
    EXPECT_EQ(shots[0]->x, static_cast<float>(static_cast<int>(c.x) + 16));
    EXPECT_EQ(shots[0]->y, static_cast<float>(static_cast<int>(c.y + 32.0f)));
    EXPECT_EQ(shots[0]->speed, 2.0f);
    EXPECT_EQ(shots[0]->kind, 2);
  }
}

// Two shot updates at speed 2 take the shot straight down from y 132 to 136. x is only checked to
// 1e-4 because the horizontal part of the direction is not exactly zero in floating point.
TEST_F(ObjectsTest, AimedShotStraightDownFallsTwoPixelsAFrame) {
  game.ShipX = 300.0f;
  AddObject(300, 100, 0.0f, 180, 3, 9, 9);
  scroll::UpdateObjects(game);
  scroll::UpdateShots(game);
  scroll::UpdateShots(game);
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_NEAR(Shots()[0]->x, 316.0f, 1e-4);
  EXPECT_FLOAT_EQ(Shots()[0]->y, 136.0f);
}

// With the timer counting down from 50, the updates match firing at 8, 4 and 1, where 1 also
// resets the timer to 50. That gives 50 - 42 = 8, 50 - 46 = 4 and 50 - 49 = 1, then a repeat every
// 49 updates. After update 147 the reset leaves 50, and three more updates leave 47.
TEST_F(ObjectsTest, KindThreeBurstsFallInUpdates42_46_49AndEvery49After) {
  scroll::Z& enemy = AddObject(300, 100, 0.0f, 180, 3, 9, 50);
  std::vector<int> firing_updates;
  for (int update = 1; update <= 150; ++update) {
    const std::size_t before = game.ShotList.Size();
    scroll::UpdateObjects(game);
    if (game.ShotList.Size() > before) firing_updates.push_back(update);
  }
  EXPECT_EQ(firing_updates, (std::vector<int>{42, 46, 49, 91, 95, 98, 140, 144, 147}));
  EXPECT_EQ(enemy.timer, 50 - 3);
}

// Timer 2 counts to 1, a firing step that resets the timer to 50. At these heights no shot comes,
// yet the reset still happens.
TEST_F(ObjectsTest, KindThreeLevelWithOrBelowTheShipHoldsFireButKeepsItsRhythm) {
  for (float y : {400.0f, 400.5f, 420.0f}) {
    game.ObjectList.Clear();
    scroll::Z& enemy = AddObject(300, y, 0.0f, 180, 3, 9, 2);
    scroll::UpdateObjects(game);  // timer 1
    EXPECT_TRUE(game.ShotList.Empty()) << y;
    EXPECT_EQ(enemy.timer, 50) << y;
  }
}

// The angles run 588 = 49 × 12 on the first update, fall 12 per update to 0 on the fiftieth, then
// jump to 708 = 59 × 12 and repeat every 60 updates. Each shot starts 16 right of and 15 below the
// corner at speed 2.2.
TEST_F(ObjectsTest, KindFiveSpraysTurningByTwelveDegrees) {
  AddObject(300, 100, 0.0f, 90, 5, 6, 50);
  std::vector<int> angles;
  for (int update = 1; update <= 112; ++update) {
    game.ShotList.Clear();
    scroll::UpdateObjects(game);
    ASSERT_EQ(Shots().size(), 1u) << "one shot in every update";
    angles.push_back(Shots()[0]->angle);
  }
  EXPECT_EQ(angles[0], 588);
  EXPECT_EQ(angles[1], 576);
  EXPECT_EQ(angles[49], 0);
  EXPECT_EQ(angles[50], 708);
  EXPECT_EQ(angles[109], 0);
  EXPECT_EQ(angles[110], 708);
  const scroll::S& s = *Shots()[0];
  EXPECT_EQ(s.x, 316.0f);
  EXPECT_EQ(s.y, 115.0f);
  EXPECT_EQ(s.speed, 2.2f);
  EXPECT_EQ(s.kind, 2);
}

TEST_F(ObjectsTest, DestroyedKindFourScoresReleasesExplodesAndRings) {
  game.Score = 7;
  // Last entry of the list: what it makes waits for the next frame.
  AddObject(300.9f, 200.9f, 0.0f, 180, 4, 5000, 40);
  // Draws for the bonuses: n = 2, then r, ry and rx for each. A bonus lands at the truncated
  // corner plus (rx, ry), here (303, 220) and (320, 201). It moves at 1.5 + r / 10, so 1.6 for r 1
  // and 2.5 for r 10.
  random->values = {2, 1, 20, 3, 10, 1, 20};
  // Each piece lands at the corner - 25 + (rx, ry) with hp h and angle a, as checked below.
  for (int piece = 0; piece < 8; ++piece) ScriptPiece(28 + piece, 359 - piece, 1 + piece, 50 - piece);
  const std::size_t voices_before = Voices();
  scroll::UpdateObjects(game);

  EXPECT_EQ(game.Score, 407);
  EXPECT_EQ(Voices() - voices_before, 8u);
  const auto objects = Objects();
  ASSERT_EQ(objects.size(), 10u) << "the enemy gone; 2 bonuses, 8 debris";
  const struct {
    float x, y, speed;
  } bonuses[] = {{303, 220, 1.6f}, {320, 201, 2.5f}};
  for (int b = 0; b < 2; ++b) {
    const scroll::Z& z = *objects[b];
    EXPECT_EQ(z.kind, 6);
    EXPECT_EQ(z.x, bonuses[b].x);
    EXPECT_EQ(z.y, bonuses[b].y);
    EXPECT_EQ(z.speed, bonuses[b].speed);
    EXPECT_EQ(z.angle, 180);
    EXPECT_EQ(z.hp, 1);
    EXPECT_EQ(z.timer, 1);
  }
  for (int piece = 0; piece < 8; ++piece) {
    const scroll::Z& z = *objects[2 + piece];
    EXPECT_EQ(z.kind, 8);
    EXPECT_EQ(z.hp, 28 + piece);
    EXPECT_EQ(z.angle, 359 - piece);
    EXPECT_EQ(z.x, static_cast<float>(300 - 25 + 50 - piece));
    EXPECT_EQ(z.y, static_cast<float>(200 - 25 + 1 + piece));
    EXPECT_EQ(z.speed, 1.5f);
    EXPECT_EQ(z.timer, 0);
  }
  const auto shots = Shots();
  // The ring has angles 0, 5, ..., 355 and speeds alternating 2.2 and 2.8, all starting from the
  // truncated corner + (16, 15).
  ASSERT_EQ(shots.size(), 72u);
  for (int k = 0; k < 72; ++k) {
    EXPECT_EQ(shots[k]->angle, 5 * k);
    EXPECT_EQ(shots[k]->speed, k % 2 == 0 ? 2.2f : 2.8f);
    EXPECT_EQ(shots[k]->x, 316.0f);
    EXPECT_EQ(shots[k]->y, 215.0f);
    EXPECT_EQ(shots[k]->kind, 2);
  }
  // n; r, ry, rx per bonus; then h, a, ry, rx per piece, bounds as given.
  ASSERT_EQ(random->calls.size(), 1u + 2 * 3 + 8 * 4);
  // Bounds: n from 3 to 1, r from 10 to 1, ry and rx from 20 to 1, then for the first piece h
  // between 28 and 44, a from 359 to 1, and ry and rx from 50 to 1.
  const std::vector<std::pair<double, double>> first = {{3, 1}, {10, 1}, {20, 1}, {20, 1}, {10, 1}, {20, 1},
                                                        {20, 1}, {28, 44}, {359, 1}, {50, 1}, {50, 1}};
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(random->calls[k].a, first[k].first) << k;
    EXPECT_EQ(random->calls[k].b, first[k].second) << k;
  }
}

TEST_F(ObjectsTest, DestroyedEnemyScoresReleasesExplodesAndFiresFromItsMovedPosition) {
  // Each enemy starts at (300.5, 100.25) and moves before it dies: kind 3
  // 2 px down, kind 4 1 px down, kind 5 7 px left. One bonus (r, ry, rx all
  // 1), eight debris pieces at the centre (ry, rx 25).
  const struct {
    int kind, angle;
    float speed;
    int timer;
    float moved_x, moved_y;
    int bonus_x, bonus_y;   // the moved corner + 1, truncated
    int centre_x, centre_y;  // the explosion: the moved corner, truncated
    std::size_t shots;
    int shot_x, shot_y, shot_angle;  // the ring's or the spray's start
  } cases[] = {
      {3, 180, 2.0f, 40, 300.5f, 102.25f, 301, 103, 300, 102, 0, 0, 0, 0},
      {4, 180, 1.0f, 40, 300.5f, 101.25f, 301, 102, 300, 101, 72, 316, 116, 0},
      {5, 90, 7.0f, 50, 293.5f, 100.25f, 294, 101, 293, 100, 1, 309, 115, 588},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    game.ObjectList.Clear();
    game.ShotList.Clear();
    random->calls.clear();
    game.Score = 0;
    // n = 1 with r, ry and rx of 1 puts the bonus at the moved corner + 1. The pieces' ry and rx
    // of 25 put every piece on the moved corner.
    random->values = {1, 1, 1, 1};
    for (int piece = 0; piece < 8; ++piece) ScriptPiece(30, 90, 25, 25);
    // Last in the list: what it makes first moves in the next frame.
    AddObject(300.5f, 100.25f, c.speed, c.angle, c.kind, 5000, c.timer);
    const std::size_t voices = Voices();
    ClearCanvas();
    scroll::UpdateObjects(game);

    EXPECT_EQ(game.Score, 100 * c.kind);
    EXPECT_EQ(Voices() - voices, 8u);
    // Four bonus draws and 32 explosion draws for every kind, so kind 4's ring needs no draw.
    EXPECT_EQ(random->calls.size(), 4u + 32u);
    // Drawn once more where its move took it: the marker pixel whose
    // centre falls on the frame's first texel.
    EXPECT_EQ(Marks(), (std::vector<Mark>{{static_cast<int>(c.moved_x), static_cast<int>(c.moved_y), c.kind}}));
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u + 8u) << "the enemy gone; a bonus and the debris";
    EXPECT_EQ(objects[0]->kind, 6);
    EXPECT_EQ(objects[0]->x, static_cast<float>(c.bonus_x));
    EXPECT_EQ(objects[0]->y, static_cast<float>(c.bonus_y));
    for (std::size_t k = 1; k < objects.size(); ++k) {
      EXPECT_EQ(objects[k]->kind, 8);
      EXPECT_EQ(objects[k]->x, static_cast<float>(c.centre_x)) << "piece " << k;
      EXPECT_EQ(objects[k]->y, static_cast<float>(c.centre_y)) << "piece " << k;
    }
    const auto shots = Shots();
    ASSERT_EQ(shots.size(), c.shots);
    for (std::size_t k = 0; k < shots.size(); ++k) {
      EXPECT_EQ(shots[k]->x, static_cast<float>(c.shot_x)) << "shot " << k;
      EXPECT_EQ(shots[k]->y, static_cast<float>(c.shot_y)) << "shot " << k;
      EXPECT_EQ(shots[k]->kind, 2);
    }
    // Kind 5's dying update still sprays at 588, the angle of its first update.
    if (c.kind == 5) {
      ASSERT_EQ(shots.size(), 1u);
      EXPECT_EQ(shots[0]->angle, c.shot_angle) << "the spray of its last update";
      EXPECT_EQ(shots[0]->speed, 2.2f);
    }
  }
}

// Kinds 3 and 5 make no ring when destroyed; only the dying update's own fire appears. Kind 3 at
// timer 9 counts to 8 and fires, at timer 20 it does not, and kind 5 always sprays.
TEST_F(ObjectsTest, DyingKindsThreeAndFiveScoreTheirKindAndStillFire) {
  const struct {
    int kind, timer;
    int score;
    std::size_t shots;  // the dying update's own fire; no ring
  } cases[] = {{3, 9, 300, 1}, {3, 20, 300, 0}, {5, 50, 500, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " timer " << c.timer);
    game.ObjectList.Clear();
    game.ShotList.Clear();
    game.Score = 0;
    random->values = {1, 1, 1, 1};
    AddObject(300, 100, 0.0f, 180, c.kind, 5000, c.timer);
    scroll::UpdateObjects(game);
    EXPECT_EQ(game.Score, c.score);
    EXPECT_EQ(game.ShotList.Size(), c.shots);
    EXPECT_EQ(game.ObjectList.Size(), 1u + 8u);
  }
}

// The marked enemy moves 2 down and is drawn there. The next walk removes it and draws only what
// it left behind.
TEST_F(ObjectsTest, DestroyedEnemyIsDrawnOnceMoreAtItsNewPositionThenGone) {
  AddObject(300, 100, 2.0f, 180, 3, 5000, 40);
  random->values = {1, 1, 1, 1};
  for (int piece = 0; piece < 8; ++piece) ScriptPiece(28, 180, 1, 1);  // all debris at (276, 77)
  ClearCanvas();
  scroll::UpdateObjects(game);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{300, 102, 3}})) << "bonus and debris wait for the next frame";
  ClearCanvas();
  scroll::UpdateObjects(game);
  const std::vector<Mark> marks = Marks();
  // No mark carries the enemy's kind 3.
  EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [](const Mark& m) { return m.frame == 3; }));
  EXPECT_EQ(marks.size(), 2u) << "the bonus and the (stacked) debris";
}

TEST_F(ObjectsTest, ObjectsMadeDuringTheWalkMoveInTheSameFrameUnlessMadeByTheLastEntry) {
  for (bool dying_is_last : {true, false}) {
    SCOPED_TRACE(dying_is_last ? "dying enemy last" : "another object follows");
    game.ObjectList.Clear();
    random->values = {1, 5, 10, 10};  // one bonus at (310, 110), speed 2.0
    for (int piece = 0; piece < 8; ++piece) ScriptPiece(40, 180, 25, 25);  // debris at (300, 100)
    AddObject(300, 100, 0.0f, 180, 4, 5000, 40);
    if (!dying_is_last) AddObject(200, 300, 0.0f, 180, 6, 1, 1);
    scroll::UpdateObjects(game);
    std::vector<scroll::Z*> made = Objects();
    ASSERT_EQ(made.size(), dying_is_last ? 9u : 10u);
    // Drops the following bonus so made[0] and made[1] are the new bonus and the first piece.
    if (!dying_is_last) made.erase(made.begin());
    const float moved = dying_is_last ? 0.0f : 1.0f;
    EXPECT_EQ(made[0]->y, 110.0f + 2.0f * moved);
    EXPECT_EQ(made[1]->y, 100.0f + 1.5f * moved);
    EXPECT_EQ(made[1]->hp, dying_is_last ? 40 : 39);
    EXPECT_EQ(made[0]->timer, dying_is_last ? 1 : 0);
  }
}

// Each update counts hp down by one and draws frame (hp left) / 4 + 8. So hp 28 first shows 27 / 4
// + 8 = 14, hp 44 shows 18 and hp 29 shows 15. At hp 0, Frame's collision pass marks the piece and
// the walk removes it undrawn, so hp 28 takes 29 updates.
TEST_F(ObjectsTest, DebrisShowsFramesByCountdownAndGoesAfterZero) {
  const struct {
    int hp;
    int first_frame;
  } cases[] = {{28, 14}, {44, 18}, {29, 15}};
  std::vector<int> frames_of_28;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hp " << c.hp);
    game.ObjectList.Clear();
    AddObject(300, 20, 1.5f, 180, 8, c.hp, 0);
    std::vector<int> frames;
    int updates = 0;
    // The 100-update cap ends the loop if a piece is never removed.
    while (!game.ObjectList.Empty() && updates < 100) {
      ClearCanvas();
      Frame();
      ++updates;
      for (const Mark& m : Marks()) frames.push_back(m.frame);
    }
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.hp)) << "drawn once per countdown step";
    EXPECT_EQ(updates, c.hp + 1) << "removed undrawn in the frame after hp 0";
    EXPECT_EQ(frames.front(), c.first_frame);
    for (int k = 0; k < c.hp; ++k) EXPECT_EQ(frames[k], (c.hp - 1 - k) / 4 + 8) << k;
    if (c.hp == 28) frames_of_28 = frames;
  }
  // hp 28: frames 14, 13, ..., 8, four times each.
  std::vector<int> expected;
  for (int f = 14; f >= 8; --f) expected.insert(expected.end(), 4, f);
  EXPECT_EQ(frames_of_28, expected);
}

// An object that moves out of the field is drawn once at its new position if that is on the
// canvas. It is then removed with no score, no draws and no voice, though kind 5's spray shot of
// that update is still made. The kind 5 cases move 7 pixels, 110 to 103 and 498 to 505; kind 4
// moves 1, from 108 to 107.
TEST_F(ObjectsTest, ObjectsLeavingTheFieldAreDrawnOnceThereAndGoWithoutReward) {
  const struct {
    float x, y, speed;
    int angle, kind, hp;
    int seen_x, seen_y;  // marker; seen_x < 0: off the canvas
    std::size_t shots;   // only the update's own fire: no ring, no burst
  } cases[] = {
      {110, 100, 7.0f, 90, 5, 6, 103, 100, 1},   // kind 5 out at the left, its spray shot made
      {498, 100, 7.0f, 270, 5, 6, 505, 100, 1},  // and at the right
      {300, 479, 1.7f, 180, 3, 9, -1, 0, 0},     // kind 3 out at the bottom
      {300, 480, 1.0f, 180, 4, 2, -1, 0, 0},     // kind 4 out at the bottom
      {108, 300, 1.0f, 90, 4, 2, 107, 300, 0},   // kind 4 out at the left, in view
      {300, 480, 2.0f, 180, 6, 1, -1, 0, 0},     // a bonus falls out
      {300, -31, 1.5f, 0, 8, 30, -1, 0, 0},      // debris flies out at the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from " << c.x << ", " << c.y);
    game.ObjectList.Clear();
    game.ShotList.Clear();
    game.Score = 0;
    random->calls.clear();
    const std::size_t voices = Voices();
    // Timer 30 counts to 29, which is not a firing step for kind 3.
    AddObject(c.x, c.y, c.speed, c.angle, c.kind, c.hp, 30);
    ClearCanvas();
    scroll::UpdateObjects(game);
    EXPECT_TRUE(game.ObjectList.Empty());
    EXPECT_EQ(game.Score, 0);
    EXPECT_TRUE(random->calls.empty()) << "no bonus, no explosion";
    EXPECT_EQ(Voices(), voices);
    EXPECT_EQ(game.ShotList.Size(), c.shots);
    if (c.seen_x >= 0) {
      EXPECT_EQ(Marks(), (std::vector<Mark>{{c.seen_x, c.seen_y, c.kind}}));
    }
  }
}

}  // namespace
}  // namespace scroll_test

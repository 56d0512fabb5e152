/*
 * Checks the scroll records layer one function at a time: Truncate's double-to-int conversion, the
 * argument orders of CreateShot and CreateObject, Move's angle convention and precision, the
 * OutsidePlayfield bounds, and UpdateShots, which moves each shot, draws it and drops it once it
 * has left the field. The fixture's game, canvas markers and list views let each test read the
 * results back directly.
 */
#include <cmath>
#include <limits>

#include "records_fixture.h"

namespace scroll_test {
namespace {

// Truncate drops the fraction toward zero, so -12.5 gives -12 and -0.99 gives 0. It maps NaN to 0
// and clamps anything beyond the int32 range to the nearest limit: -2147483648.9 truncates to
// -2147483648, which is already the minimum, while 1e12 and infinity saturate to the maximum.
TEST(Truncate, TowardZeroAndSafeOutsideTheIntRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {306.8, 306},
      {-12.7, -12},
      {-12.5, -12},
      {-0.99, 0},
      {135.7, 135},
      {-135.7, -135},
      {nan, 0},
      {inf, std::numeric_limits<std::int32_t>::max()},
      {-inf, std::numeric_limits<std::int32_t>::min()},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {2147483647.9, 2147483647},
      {-2147483648.9, std::numeric_limits<std::int32_t>::min()},
      {-2147483647.9, -2147483647},
  };
  // Streaming the input names the failing row, since several rows share the same expected limit.
  for (const auto& c : cases) EXPECT_EQ(scroll::Truncate(c.in), c.out) << c.in;
}

using RecordsTest = ScrollTest;

// CreateShot takes x, y, angle, speed, kind, the reverse of CreateObject's speed-then-angle order.
// Integer positions are stored as floats, and each call appends a new record at the end of the
// list.
TEST_F(RecordsTest, CreateShotTakesAngleBeforeSpeedAndAppends) {
  scroll::CreateShot(game, 300, 400, 45, 1.5f, 1);
  scroll::CreateShot(game, -7, 3, -90, 2.2f, 2);
  scroll::CreateShot(game, -7, 3, -90, 2.2f, 2);
  const auto shots = Shots();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0]->x, 300.0f);
  EXPECT_EQ(shots[0]->y, 400.0f);
  EXPECT_EQ(shots[0]->angle, 45);
  EXPECT_EQ(shots[0]->speed, 1.5f);
  EXPECT_EQ(shots[0]->kind, 1);
  EXPECT_EQ(shots[1]->x, -7.0f);
  EXPECT_EQ(shots[1]->angle, -90);
  EXPECT_EQ(shots[1]->speed, 2.2f);
  EXPECT_EQ(shots[1]->kind, 2);
  EXPECT_NE(shots[1], shots[2]) << "equal values still make two records";
}

// CreateObject takes x, y, speed, angle, kind, hp, timer. The second call checks that a negative
// y, a 270 angle and a non-zero timer pass through unchanged.
TEST_F(RecordsTest, CreateObjectTakesSpeedBeforeAngleAndStoresEverything) {
  scroll::CreateObject(game, 200, 100, 1.5f, 45, 8, 30, 0);
  scroll::CreateObject(game, 110, -32, 7.0f, 270, 5, 6, 50);
  const auto objects = Objects();
  ASSERT_EQ(objects.size(), 2u);
  const scroll::Z& z = *objects[0];
  EXPECT_EQ(z.x, 200.0f);
  EXPECT_EQ(z.y, 100.0f);
  EXPECT_EQ(z.speed, 1.5f);
  EXPECT_EQ(z.angle, 45);
  EXPECT_EQ(z.kind, 8);
  EXPECT_EQ(z.hp, 30);
  EXPECT_EQ(z.timer, 0);
  EXPECT_EQ(objects[1]->y, -32.0f);
  EXPECT_EQ(objects[1]->angle, 270);
  EXPECT_EQ(objects[1]->timer, 50);
}

// The cases expect Move to add -speed·sin(angle) to x and -speed·cos(angle) to y, with the angle
// in degrees: at 270, sin is -1, so x gains 2. Only sine and cosine see the angle, so 450 acts
// like 90 and -90 like 270.
TEST(Move, DirectionsOfWholeAngles) {
  // 0 up, 90 left, 180 down, 270 right; angles are never wrapped.
  const struct {
    int angle;
    float dx, dy;
  } cases[] = {
      {0, 0, -2}, {90, -2, 0}, {180, 0, 2}, {270, 2, 0}, {-90, 2, 0}, {450, -2, 0}, {360, 0, -2}, {-180, 0, 2},
  };
  for (const auto& c : cases) {
    scroll::S s;
    s.x = 300.0f;
    s.y = 240.0f;
    s.speed = 2.0f;
    s.angle = c.angle;
    scroll::Move(s);
    // The tolerance absorbs the small sine and cosine residues at 90, 180 and 270, which are not
    // exactly zero in double.
    EXPECT_NEAR(s.x, 300.0f + c.dx, 1e-4) << c.angle;
    EXPECT_NEAR(s.y, 240.0f + c.dy, 1e-4) << c.angle;
  }
  // The angle is left unset, so this case relies on a freshly made S pointing up.
  scroll::S up;
  up.x = 300.0f;
  up.y = 400.0f;
  up.speed = 20.0f;
  scroll::Move(up);
  EXPECT_EQ(up.x, 300.0f) << "sin 0 is exactly 0";
  EXPECT_EQ(up.y, 380.0f) << "cos 0 is exactly 1";
}

// Move must evaluate the step in double and round only when storing. 2.8f widens to 2.79999995...,
// and 400 minus its 10-degree cosine share rounds to 397.2425231933594f, one float step from the
// all-float result.
TEST(Move, ComputesInDoubleAndStoresSinglePrecision) {
  // Single-precision arithmetic would give y 397.24255371.
  scroll::Z z;
  z.x = 300.0f;
  z.y = 400.0f;
  z.speed = 2.8f;
  z.angle = 10;
  scroll::Move(z);
  EXPECT_EQ(z.y, 397.2425231933594f);
  // x loses 2.8·sin 10°, about 0.486, and the exact float is compared for the same reason.
  EXPECT_EQ(z.x, 299.5137939453125f);
}

// Inside is x from 108 to 500 and y from -32 to 480, limits included; a hundredth past any limit
// counts as outside.
TEST(Playfield, BoundsBelongToTheInside) {
  const struct {
    float x, y;
    bool outside;
  } cases[] = {
      {108.0f, 0.0f, false},   {500.0f, 0.0f, false},   {300.0f, -32.0f, false}, {300.0f, 480.0f, false},
      {108.0f, -32.0f, false}, {500.0f, 480.0f, false}, {107.99f, 0.0f, true},   {500.01f, 0.0f, true},
      {300.0f, -32.01f, true}, {300.0f, 480.01f, true}, {0.0f, 1000.0f, true},   {-1e9f, -1e9f, true},
  };
  for (const auto& c : cases) EXPECT_EQ(scroll::OutsidePlayfield(c.x, c.y), c.outside) << c.x << ", " << c.y;
}

// UpdateShots moves each shot once and then marks it at its new position, using its kind as the
// sprite frame. So the first update shows the kind-1 shot at 380 rather than 400, and the second
// update shows it a further step on.
TEST_F(RecordsTest, ShotIsMovedBeforeItIsDrawnWithItsKindsFrame) {
  scroll::CreateShot(game, 300, 400, 0, 20.0f, 1);
  scroll::CreateShot(game, 200, 100, 180, 2.0f, 2);
  ClearCanvas();
  scroll::UpdateShots(game);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{200, 102, 2}, {300, 380, 1}}));
  ClearCanvas();
  scroll::UpdateShots(game);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{200, 104, 2}, {300, 360, 1}}));
  // Neither shot has left the field, so both are kept.
  EXPECT_EQ(Shots().size(), 2u);
}

// A shot is removed only after it has been drawn, and only when its move takes it strictly past a
// bound; landing exactly on 108, 500, -32 or 480 keeps it.
TEST_F(RecordsTest, ShotLandingOnABoundStaysBeyondItIsDrawnOnceThenDropped) {
  // Each shot starts one step away from where it lands. Sprites placed at
  // y -32 or below the canvas put no marker on it, so those cases check
  // the list only.
  const struct {
    float x, y;
    int angle;
    float speed;
    bool stays;
    int seen_x, seen_y;  // where the marker lands; seen_x < 0: off the canvas
  } cases[] = {
      {110.0f, 200.0f, 90, 2.0f, true, 108, 200},   {110.0f, 200.0f, 90, 3.0f, false, 107, 200},
      {498.0f, 200.0f, 270, 2.0f, true, 500, 200},  {498.0f, 200.0f, 270, 3.0f, false, 501, 200},
      {300.0f, -30.0f, 0, 2.0f, true, -1, 0},       {300.0f, -30.0f, 0, 3.0f, false, -1, 0},
      {300.0f, 478.0f, 180, 2.0f, true, -1, 0},     {300.0f, 478.0f, 180, 3.0f, false, -1, 0},
      // Made outside and brought inside by its first move.
      {300.0f, 482.0f, 0, 3.0f, true, 300, 479},
  };
  // Each case starts with an empty list, so a kept shot from one row cannot add marks to the next.
  // The 482 row shows that only the position after the move is tested: a shot made outside
  // survives once its move brings it in to 479.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.x << ", " << c.y << " angle " << c.angle << " speed " << c.speed);
    game.ShotList.Clear();
    // Kind 2 makes every expected marker carry frame 2.
    AddShot(c.x, c.y, c.angle, c.speed, 2);
    ClearCanvas();
    scroll::UpdateShots(game);
    if (c.seen_x >= 0) {
      EXPECT_EQ(Marks(), (std::vector<Mark>{{c.seen_x, c.seen_y, 2}}));
    }
    EXPECT_EQ(Shots().size(), c.stays ? 1u : 0u);
    if (c.stays) continue;
    ClearCanvas();
    scroll::UpdateShots(game);
    EXPECT_TRUE(Marks().empty()) << "a dropped shot is never drawn again";
  }
}

// An empty list must neither draw a marker nor gain a record.
TEST_F(RecordsTest, EmptyShotListDrawsNothing) {
  ClearCanvas();
  scroll::UpdateShots(game);
  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(game.ShotList.Empty());
}

}  // namespace
}  // namespace scroll_test

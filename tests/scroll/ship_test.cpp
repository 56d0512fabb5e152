// The ship in the play step: arrows, clamps, the shield picture, volleys,
// the frame count and the end of a game.

#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace scroll_test {
namespace {

using platform::vk::kDown;
using platform::vk::kLeft;
using platform::vk::kRight;
using platform::vk::kSpace;
using platform::vk::kUp;

// One ship-move case: the arrows held for a single frame, the start position, and the exact
// expected position afterwards.
struct MoveCase {
  const char* name;
  std::vector<int> held;
  float x0, y0;
  float x1, y1;
};

class ShipMoveTest : public PlayTest, public ::testing::WithParamInterface<MoveCase> {};

// The ship moves 4 pixels a frame. When both arrows of an axis are held, right or down wins
// instead of the two cancelling. With two axes, each gets 4 × 0.7f, so up-left from 304, 400 lands
// at 301.200012, 397.200012. The result is clamped per axis to x 140..468 and y 0..448, so a
// diagonal into a wall keeps sliding along it.
TEST_P(ShipMoveTest, OneFrame) {
  const MoveCase& c = GetParam();
  game.ShipX = c.x0;
  game.ShipY = c.y0;
  for (int key : c.held) Hold(key);
  NoSpawns(1);
  Frame();
  // Exact float equality is intended: the 0.7f diagonal factor makes its rounding part of the
  // expected value.
  EXPECT_EQ(game.ShipX, c.x1);
  EXPECT_EQ(game.ShipY, c.y1);
}

// Each case's name becomes the test's suffix, so names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Arrows, ShipMoveTest,
    ::testing::Values(MoveCase{"None", {}, 304, 400, 304, 400}, MoveCase{"Left", {kLeft}, 304, 400, 300, 400},
                      MoveCase{"Right", {kRight}, 304, 400, 308, 400}, MoveCase{"Up", {kUp}, 304, 400, 304, 396},
                      MoveCase{"Down", {kDown}, 304, 400, 304, 404},
                      MoveCase{"RightWinsOverLeft", {kLeft, kRight}, 304, 400, 308, 400},
                      MoveCase{"DownWinsOverUp", {kUp, kDown}, 304, 400, 304, 404},
                      // 4 x 0.7f = 2.79999995 on each axis.
                      MoveCase{"AllFourGoDownRight", {kLeft, kRight, kUp, kDown}, 304, 400, 306.799988f, 402.799988f},
                      MoveCase{"UpLeft", {kLeft, kUp}, 304, 400, 301.200012f, 397.200012f},
                      MoveCase{"LeftClampsAt140", {kLeft}, 141, 200, 140, 200},
                      MoveCase{"LeftStaysAt140", {kLeft}, 140, 200, 140, 200},
                      MoveCase{"RightClampsAt468", {kRight}, 466, 200, 468, 200},
                      MoveCase{"UpClampsAt0", {kUp}, 300, 2, 300, 0},
                      MoveCase{"DownClampsAt448", {kDown}, 300, 446, 300, 448},
                      MoveCase{"DownStaysAt448", {kDown}, 300, 448, 300, 448},
                      MoveCase{"DiagonalIntoACorner", {kLeft, kUp}, 141, 1, 140, 0},
                      MoveCase{"SlidesAlongTheRightWall", {kRight, kDown}, 468, 200, 468, 202.800003f},
                      MoveCase{"SlidesAlongTheBottom", {kLeft, kDown}, 300, 448, 297.200012f, 448}),
    [](const ::testing::TestParamInfo<MoveCase>& case_info) { return std::string(case_info.param.name); });

// With right, down and space held from 304, 400, the ship first moves diagonally and then fires
// from its new place in the same frame. Each shot starts at the truncated ship position, 306, 402,
// plus an offset: x 306 - 3 and 306 + 29, and y 402, 386 and 370. The same frame's shot update
// then moves each shot 20 up.
TEST_F(PlayTest, VolleyFromAFractionalPositionTruncatesEachShot) {
  Hold(kRight);
  Hold(kDown);
  Hold(kSpace);
  NoSpawns(1);
  Frame();
  ASSERT_EQ(game.ShipX, 306.799988f);
  ASSERT_EQ(game.ShipY, 402.799988f);
  // The six shots come in creation order as three left-right pairs, the lowest pair first.
  const std::vector<scroll::S> shots = Shots();
  ASSERT_EQ(shots.size(), 6u);
  // Made at y 402, 386, 370; the same frame's shot update moved each 20 up.
  const float xs[6] = {303, 335, 303, 335, 303, 335};
  const float ys[6] = {382, 382, 366, 366, 350, 350};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(shots[i].x, xs[i]) << "shot " << i;
    EXPECT_EQ(shots[i].y, ys[i]) << "shot " << i;
    EXPECT_EQ(shots[i].angle, 0);
    EXPECT_EQ(shots[i].speed, 20.0f);
    EXPECT_EQ(shots[i].kind, 1);
  }
}

// A volley case: the fire counter carried in, the frames in which space is up, and the frames
// expected to fire.
struct VolleyCase {
  const char* name;
  std::int32_t counter_before;
  std::set<int> released_frames;  // space is held in every other frame
  std::set<int> volley_frames;
};

class VolleyTest : public PlayTest, public ::testing::WithParamInterface<VolleyCase> {};

// The shot sound is loaded so that each volley also starts one mixer voice, giving a second sign
// of firing.
TEST_P(VolleyTest, FramesThatFire) {
  const VolleyCase& c = GetParam();
  game.ShotSound = platform.LoadSound(std::string(SCROLL_DIR) + "/data/ss.wav", false);
  ASSERT_NE(game.ShotSound, nullptr);
  game.FireCounter = c.counter_before;
  NoSpawns(40);
  std::set<int> fired;
  for (int frame = 1; frame <= 40; ++frame) {
    if (c.released_frames.count(frame) != 0) {
      Release(kSpace);
    } else {
      Hold(kSpace);
    }
    // Voices are counted before the frame, so a volley shows as exactly one more.
    const std::size_t voices = platform.mixer().VoiceCount();
    Frame();
    // The ship stays at 400, so a volley made this frame sits at 400, 384 and 368 before its
    // 20-pixel move. Older shots are further up and never match these rows.
    int fresh = 0;  // shots of a volley made this frame, moved once
    for (const scroll::S& s : Shots()) {
      if (s.y == 380.0f || s.y == 364.0f || s.y == 348.0f) ++fresh;
    }
    if (fresh > 0) {
      EXPECT_EQ(fresh, 6) << "frame " << frame;
      EXPECT_EQ(platform.mixer().VoiceCount(), voices + 1) << "the shot sound, frame " << frame;
      fired.insert(frame);
    } else {
      EXPECT_EQ(platform.mixer().VoiceCount(), voices) << "frame " << frame;
    }
    // After every frame, the stored counter stays within 0..15.
    EXPECT_GE(game.FireCounter, 0);
    EXPECT_LE(game.FireCounter, 15);
  }
  EXPECT_EQ(fired, c.volley_frames);
}

// Every second frame from `from` to `to`, both ends included when the step reaches them:
// EveryOther(2, 40) is 2, 4, ..., 40.
std::set<int> EveryOther(int from, int to) {
  std::set<int> out;
  for (int f = from; f <= to; f += 2) out.insert(f);
  return out;
}

// Held space fires at a counter of 0 and then every 16 held frames: 1, 17, 33. A released frame
// restarts the count, so the next held frame fires, as frame 21 does after the release in frame
// 20. A counter carried in at 10 needs six held frames to reach 16, so its first volley is in
// frame 7; from 15 it is frame 2.
INSTANTIATE_TEST_SUITE_P(
    Space, VolleyTest,
    ::testing::Values(VolleyCase{"HeldFromZero", 0, {}, {1, 17, 33}},
                      VolleyCase{"PressedEverySecondFrame", 0, EveryOther(2, 40), EveryOther(1, 39)},
                      VolleyCase{"OneFrameOffRestartsTheCount", 0, {20}, {1, 17, 21, 37}},
                      // Carried over from the last game: the count runs on to 16.
                      VolleyCase{"CounterCarriedAt10", 10, {}, {7, 23, 39}},
                      VolleyCase{"CounterCarriedAt15", 15, {}, {2, 18, 34}}),
    [](const ::testing::TestParamInfo<VolleyCase>& case_info) { return std::string(case_info.param.name); });

// After 300 frames Shield is -120, so it starts at 180 and loses one each frame. The picture shows
// through frame 179, when 1 is left, and is gone at frame 180.
TEST_F(PlayTest, ShieldPictureShowsInTheFirst179PlayFrames) {
  NoSpawns(181);
  for (int frame = 1; frame <= 181; ++frame) {
    Frame();
    // The shield reaches 8 pixels up and left of the ship.
    const bool shield = frame <= 179;
    // 296, 392 lies inside the shield but outside the ship, so without the shield it shows the
    // background.
    EXPECT_EQ(Pixel(296, 392), shield ? SheetColour(7) : kSpaceColour) << "frame " << frame;
    // 310, 410 lies inside both, so the ship shows there once the shield is gone.
    EXPECT_EQ(Pixel(310, 410), shield ? SheetColour(7) : SheetColour(0)) << "frame " << frame;
    EXPECT_EQ(Pixel(364, 460), SheetColour(0)) << "the ship's corner beyond the shield, frame " << frame;
    // 295, 391 is one pixel beyond the shield's corner.
    EXPECT_EQ(Pixel(295, 391), kSpaceColour) << "frame " << frame;
  }
  EXPECT_EQ(game.Shield, -1) << "no lower limit";
}

// Shield keeps falling with no lower limit, and with nothing on the field no life is lost and the
// game keeps running.
TEST_F(PlayTest, EachPlayFrameCountsLevelScoreAndShield) {
  NoSpawns(300);
  for (int frame = 1; frame <= 300; ++frame) Frame();
  EXPECT_EQ(game.Score, 300) << "no kill, no bonus: one point a frame";
  EXPECT_EQ(game.LevelCounter, 400);
  EXPECT_EQ(game.Shield, -120);
  EXPECT_EQ(game.GameState, 1);
  EXPECT_EQ(game.Lives, 3);
}

TEST_F(PlayTest, PlayFrameDrawsShipShieldObjectsShotsThenTheOverlay) {
  // Solid 64x64 frames that overlap in steps, none touching another's box:
  // ship 300..363 x 420..483, shield 292..355 x 412..475, a kind-4 enemy
  // 320..383 x 430..493, an enemy shot 340..403 x 440..503; the overlay's
  // opaque rows 470..479 cross them all.
  game.ShipX = 300.0f;
  game.ShipY = 420.0f;
  // Speed 0 keeps the enemy at 320, 430 through the frame's object update, so its box stays where
  // the comment above puts it.
  scroll::CreateObject(game, 320, 430, 0.0f, 180, 4, 2, 40);
  // Speed 0 likewise pins the enemy shot at 340, 440.
  scroll::CreateShot(game, 340, 440, 0, 0.0f, 2);
  NoSpawns(1);
  Frame();
  ASSERT_EQ(game.ObjectList.Size(), 1u) << "nothing collided";
  ASSERT_EQ(game.ShotList.Size(), 1u);
  // The expected colours fix the draw order: ship, shield, objects, shots, then the overlay, each
  // painted over those before it.
  const struct {
    int x, y;
    std::uint32_t colour;
    const char* what;
  } cases[] = {
      {360, 425, SheetColour(0), "the ship alone"},
      {295, 415, SheetColour(7), "the shield alone"},
      {305, 425, SheetColour(7), "the shield over the ship"},
      {325, 435, SheetColour(4), "the enemy over ship and shield"},
      {380, 435, SheetColour(4), "the enemy alone"},
      {345, 445, SheetColour(2), "the shot over enemy, shield and ship"},
      {400, 460, SheetColour(2), "the shot alone"},
      {345, 472, kOverlayColour, "the overlay over everything"},
      {120, 300, kSpaceColour, "the background where nothing else is"},
  };
  for (const auto& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
}

// At the lowest allowed y, 448, the ship's box reaches into the overlay's opaque rows. The overlay
// covers it there, while the shield's rows above stay visible. x 50 lies left of the playfield,
// where the overlay is opaque.
TEST_F(PlayTest, OverlayIsDrawnOverTheShipAtTheEndOfTheFrame) {
  game.ShipX = 300.0f;
  game.ShipY = 448.0f;
  NoSpawns(1);
  Frame();
  EXPECT_EQ(Pixel(330, 460), SheetColour(7)) << "the shield above the overlay's rows";
  EXPECT_EQ(Pixel(330, 475), kOverlayColour) << "the overlay covers the ship";
  EXPECT_EQ(Pixel(50, 200), kOverlayColour);
  EXPECT_EQ(Pixel(120, 200), kSpaceColour) << "transparent parts let the game show";
}

// Lives 1 keeps the game running, while 0 and -1 both set GameState back to 0. In every case the
// frame's volley and overlay still appear, so the lives check comes only at the end of the frame.
TEST_F(PlayTest, NoLifeLeftEndsTheGameAfterTheWholeFrame) {
  struct Case {
    std::int32_t lives;
    std::int32_t state_after;
  };
  // Each case resets the state, the shots and the counter to 0, so a volley fires in its one
  // frame.
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{-1, 0}}) {
    game.GameState = 1;
    game.Lives = c.lives;
    game.ShotList.Clear();
    Hold(kSpace);
    game.FireCounter = 0;
    NoSpawns(1);
    Frame();
    EXPECT_EQ(game.GameState, c.state_after) << "lives " << c.lives;
    EXPECT_EQ(game.ShotList.Size(), 6u) << "the volley of that frame is still made";
    EXPECT_EQ(Pixel(50, 200), kOverlayColour) << "and the overlay drawn";
  }
}

}  // namespace
}  // namespace scroll_test

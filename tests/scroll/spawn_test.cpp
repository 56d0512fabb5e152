// Random enemy spawns: the chance by level and the values of each kind, as
// drawn from the generator in the play step.

#include <string>
#include <vector>

#include "program_fixture.h"

namespace scroll_test {
namespace {

struct Bounds {
  int a, b;
};

void ExpectCalls(const ScriptedRandom& random, const std::vector<Bounds>& expected) {
  ASSERT_EQ(random.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(random.calls[i].is_int) << "draw " << i;
    EXPECT_EQ(random.calls[i].a, expected[i].a) << "draw " << i;
    EXPECT_EQ(random.calls[i].b, expected[i].b) << "draw " << i;
  }
}

struct ChanceCase {
  std::int32_t level_counter;  // before the frame counts itself
  int first_bound;
};

class SpawnChanceTest : public PlayTest, public ::testing::WithParamInterface<ChanceCase> {};

TEST_P(SpawnChanceTest, BoundsOfTheSpawnDraw) {
  game.LevelCounter = GetParam().level_counter;
  random->values = {2};  // anything but 1: no enemy
  Frame();
  ExpectCalls(*random, {{GetParam().first_bound, 1}});
  EXPECT_TRUE(game.ObjectList.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SpawnChanceTest,
    ::testing::Values(ChanceCase{100, 98},     // level 1: 1 in 98
                      ChanceCase{198, 98},     // still level 1 after counting
                      ChanceCase{199, 97},     // level 2
                      ChanceCase{4999, 49},    // level 50
                      ChanceCase{9799, 1},     // level 98: every frame
                      ChanceCase{9899, 0},     // level 99: 1 in 2
                      ChanceCase{9999, -1},    // level 100: 1 in 3
                      ChanceCase{14999, -51}));  // level 150: 1 in 53

TEST_F(PlayTest, AtLevel98TheRealGeneratorSpawnsInEveryFrame) {
  platform.SetRandomSource(std::make_unique<platform::Random>());
  game.LevelCounter = 9799;
  for (int frame = 1; frame <= 20; ++frame) Frame();
  int enemies = 0;
  for (const scroll::Z& z : Objects()) enemies += z.kind >= 3 && z.kind <= 5 ? 1 : 0;
  EXPECT_EQ(enemies, 20);
}

struct SpawnCase {
  const char* name;
  std::vector<double> values;  // the spawn test's 1, the choice, two more
  std::vector<Bounds> draws_after_the_choice;
  scroll::Z made;
};

class SpawnKindTest : public PlayTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnKindTest, ValuesPassedForTheChoice) {
  const SpawnCase& c = GetParam();
  random->values.assign(c.values.begin(), c.values.end());
  Frame();
  std::vector<Bounds> expected{{98, 1}, {4, 1}};
  expected.insert(expected.end(), c.draws_after_the_choice.begin(), c.draws_after_the_choice.end());
  ExpectCalls(*random, expected);
  const std::vector<scroll::Z> objects = Objects();
  ASSERT_EQ(objects.size(), 1u) << "one enemy at most per frame";
  // The same frame's object update has moved it once and counted its
  // timer down by one.
  scroll::Z moved = c.made;
  scroll::Move(moved);
  EXPECT_EQ(objects[0].kind, c.made.kind);
  EXPECT_EQ(objects[0].speed, c.made.speed);
  EXPECT_EQ(objects[0].angle, c.made.angle);
  EXPECT_EQ(objects[0].hp, c.made.hp);
  EXPECT_EQ(objects[0].timer, c.made.timer - 1);
  EXPECT_EQ(objects[0].x, moved.x);
  EXPECT_EQ(objects[0].y, moved.y);
}

scroll::Z Made(float x, float y, float speed, std::int32_t angle, std::int32_t kind, std::int32_t hp,
               std::int32_t timer) {
  scroll::Z z;
  z.x = x;
  z.y = y;
  z.speed = speed;
  z.angle = angle;
  z.kind = kind;
  z.hp = hp;
  z.timer = timer;
  return z;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SpawnKindTest,
    ::testing::Values(
        // Kind 3: the angle first, then x.
        SpawnCase{"Choice3", {1, 3, 170, 200}, {{160, 200}, {150, 460}}, Made(200, -32, 1.7f, 170, 3, 9, 50)},
        SpawnCase{"Choice4", {1, 4, 200, 460}, {{160, 200}, {150, 460}}, Made(460, -32, 1.7f, 200, 3, 9, 50)},
        // Kind 4: the timer first, then x.
        SpawnCase{"Choice1", {1, 1, 42, 150}, {{30, 50}, {150, 460}}, Made(150, -32, 1.0f, 180, 4, 2, 42)},
        // Kind 5: the side first, then y.
        SpawnCase{"Choice2FromTheRight", {1, 2, 2, 20}, {{2, 1}, {20, 150}}, Made(499, 20, 7.0f, 90, 5, 6, 50)},
        SpawnCase{"Choice2FromTheLeft", {1, 2, 1, 150}, {{2, 1}, {20, 150}}, Made(110, 150, 7.0f, 270, 5, 6, 50)}),
    [](const ::testing::TestParamInfo<SpawnCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace scroll_test

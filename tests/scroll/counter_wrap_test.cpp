// Score, LevelCounter and Shield at the edge of their 32 bits: they wrap as
// two's complement values do, in every place that changes them.

#include <cstdint>
#include <limits>

#include "program_fixture.h"

namespace scroll_test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST_F(PlayTest, PlayFrameCountsWrapAtTheEdgeOf32Bits) {
  game.Score = kMax;
  game.LevelCounter = kMax;
  game.Shield = kMin;
  NoSpawns(2);
  Frame();
  EXPECT_EQ(game.Score, kMin);
  EXPECT_EQ(game.LevelCounter, kMin);
  EXPECT_EQ(game.Shield, kMax);
  // Level -2147483648 / 100 = -21474836: the spawn draws between 99 + 21474836 and 1.
  ASSERT_FALSE(random->calls.empty());
  EXPECT_EQ(random->calls[0].a, 21'474'935.0);
  EXPECT_EQ(random->calls[0].b, 1.0);
  EXPECT_EQ(Pixel(296, 392), SheetColour(7)) << "a shield that wrapped to the top shows";
  Frame();
  EXPECT_EQ(game.Score, kMin + 1);
  EXPECT_EQ(game.LevelCounter, kMin + 1);
  EXPECT_EQ(game.Shield, kMax - 1);
}

TEST_F(PlayTest, KillAndBonusPointsWrapAtTheEdgeOf32Bits) {
  const struct {
    const char* name;
    std::int32_t before;
    std::int32_t after;  // worked out as before + points - 2^32
  } kills[] = {
      {"kind 3 at the top", kMax - 100, -2'147'483'449},  // 2^31 + 199 - 2^32
      {"kind 3 landing on the top", kMax - 300, kMax},
  };
  for (const auto& c : kills) {
    game.ObjectList.Clear();
    game.Score = c.before;
    scroll::CreateObject(game, 300, 100, 0.0f, 180, 3, 5000, 20);  // destroyed: hp above 999
    scroll::UpdateObjects(game);
    EXPECT_EQ(game.Score, c.after) << c.name;
  }

  game.ObjectList.Clear();
  game.ShipX = 300.0f;
  game.ShipY = 300.0f;
  game.Score = kMax - 999;
  scroll::CreateObject(game, 276, 276, 2.0f, 180, 6, 1, 1);  // a bonus on the ship's body
  scroll::CheckCollisions(game);
  EXPECT_TRUE(game.ObjectList.Empty()) << "collected";
  EXPECT_EQ(game.Score, kMin) << "2^31 - 1 - 999 + 1000 is 2^31, which wraps to -2^31";
}

}  // namespace
}  // namespace scroll_test

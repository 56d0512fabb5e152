// The arena shooter's main program played on the headless backend.

#include <unistd.h>

#include <cmath>
#include <optional>

#include "arena_fixture.h"
#include "support/text_probe.h"

namespace arena_test {
namespace {

using platform::HeadlessStop;
using platform::vk::kEscape;
using platform::vk::kSpace;
using test_support::TextShownAt;

constexpr std::uint32_t kBackground = 0xFF202020u;

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : platform(backend), game(platform) {
    EXPECT_EQ(chdir(ARENA_DIR), 0);
    backend.idle_limit_ms = 5'000;
  }

  // Runs the program until it returns (its status) or the run is stopped.
  std::optional<int> Run() {
    try {
      return arena::RunMainProgram(game);
    } catch (const HeadlessStop&) {
      return std::nullopt;
    }
  }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  arena::Game game;
};

TEST_F(ProgramTest, TitleFrameShowsShipAndTextThenWaits) {
  std::optional<platform::Canvas> title;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame == 1) title = canvas;
    return true;
  };
  EXPECT_FALSE(Run().has_value()) << "nothing pressed: the title waits";
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(backend.FramesShown(), 1);
  EXPECT_EQ(backend.Mode().width, 800);
  EXPECT_EQ(backend.Mode().height, 600);
  EXPECT_EQ(backend.Mode().depth, 0);
  EXPECT_TRUE(TextShownAt(*title, "Press any key", 342, 300));
  EXPECT_EQ(title->PixelAt(5, 5), kBackground);
  EXPECT_NE(title->PixelAt(400, 292), kBackground) << "the ship at (400, 300)";
  EXPECT_EQ(game.Player.X, 400.0f);
}

TEST_F(ProgramTest, FirstFrameOfPlayIsComposedOverTheTitle) {
  backend.TapAt(1'000'100, 'A');
  std::vector<platform::Canvas> frames;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    frames.push_back(canvas);
    return frame < 3;
  };
  Run();
  ASSERT_EQ(frames.size(), 3u);
  // "Press" lies left of anything the first enemy or the ship could cover
  // only by chance; its first letter's pixels stay from the title frame.
  EXPECT_TRUE(TextShownAt(frames[1], "P", 342, 300));
  EXPECT_FALSE(TextShownAt(frames[2], "P", 342, 300));
  for (std::size_t i = 1; i < 3; ++i) EXPECT_TRUE(TextShownAt(frames[i], "Level: 1, Punkte: 0", 320, 10));
  EXPECT_EQ(frames[2].PixelAt(2, 598), kBackground) << "later frames start from a cleared screen";
}

TEST_F(ProgramTest, EscapeHeldAtTheTopOfAPassEndsBeforeComposing) {
  backend.TapAt(1'000'100, 'A');
  backend.KeyDownAfterFrame(5, kEscape);
  EXPECT_EQ(Run(), std::optional<int>(0));
  EXPECT_EQ(backend.FramesShown(), 5) << "the sixth frame is never shown";
}

TEST_F(ProgramTest, EscapeEndingTheTitleWaitEndsAfterTheGameStart) {
  backend.KeyDownAt(1'000'100, kEscape);
  EXPECT_EQ(Run(), std::optional<int>(0));
  EXPECT_EQ(backend.FramesShown(), 1);
  EXPECT_EQ(game.Enemies.List.Size(), 1u) << "the first game was set up";
  EXPECT_NE(game.FrameTimer, nullptr);
}

TEST_F(ProgramTest, KeysHeldFromBeforeTheWaitDoNotEndIt) {
  backend.KeyDownAt(999'000, kSpace);  // pressed before the program starts
  backend.Schedule({1'000'500, platform::ScriptedEvent::Type::KeyRepeat, kSpace});
  backend.Schedule({1'001'000, platform::ScriptedEvent::Type::KeyRepeat, kSpace});
  EXPECT_FALSE(Run().has_value());
  EXPECT_EQ(backend.FramesShown(), 1) << "still at the title";

  // Released and pressed again, it does end the wait.
  platform::HeadlessBackend backend2;
  platform::Platform platform2(backend2);
  arena::Game game2(platform2);
  backend2.KeyDownAt(999'000, kSpace);
  backend2.KeyUpAt(1'000'200, kSpace);
  backend2.KeyDownAt(1'000'400, kSpace);
  backend2.KeyDownAfterFrame(3, kEscape);
  EXPECT_EQ(arena::RunMainProgram(game2), 0);
  EXPECT_EQ(backend2.FramesShown(), 3);
}

// Turns the ship toward the first enemy, so its shots find their mark or,
// once it stops firing, so that it rams the enemy.
void SteerTowardFirstEnemy(arena::Game& game) {
  auto& keys = game.platform.keyboard();
  keys.KeyUp(platform::vk::kLeft);
  keys.KeyUp(platform::vk::kRight);
  if (game.Enemies.List.Empty()) return;
  float ex = 0, ey = 0;
  game.Enemies.List.Walk([&](arena::Enemy& e) {
    ex = e.X;
    ey = e.Y;
    return false;
  });
  const double toward = arena::AngleTo(game.Player.X, game.Player.Y, ex, ey);
  const double wanted = std::fmod(360.0 - toward + 720.0, 360.0);
  double diff = std::fmod(wanted - game.Player.Heading + 540.0, 360.0) - 180.0;
  if (diff > 2) keys.KeyDown(platform::vk::kRight, false);
  if (diff < -2) keys.KeyDown(platform::vk::kLeft, false);
}

TEST_F(ProgramTest, ScriptedGameKillsScoresEndsAndStartsAgain) {
  // The clock seeds the generator: this start gives a first game in which
  // the steering below shoots a dozen enemies before it rams one.
  backend.SetNowMicros(1'000'005'000);
  backend.KeyDownAt(backend.NowMillis() + 100, kSpace);  // ends the title wait and fires
  int games_over = 0;
  std::shared_ptr<platform::TickTimer> first_timer;
  std::int32_t kills_at_end = 0;
  float score_at_end = 0;
  std::optional<platform::Canvas> game_over_frame;
  std::int64_t game_over_at = 0;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame == 2) first_timer = game.FrameTimer;
    SteerTowardFirstEnemy(game);
    if (games_over == 0 && game.Player.Kills >= 12) platform.keyboard().KeyUp(kSpace);
    if (game.GameOver == 1 && frame != game_over_at) {
      ++games_over;
      game_over_at = frame;
      if (games_over == 1) {
        game_over_frame = canvas;
        kills_at_end = game.Player.Kills;
        score_at_end = game.Player.Score;
        // A fresh press starts the next game.
        backend.KeyUpAt(backend.NowMillis() + 1, kSpace);
        backend.KeyDownAt(backend.NowMillis() + 200, kSpace);
      }
    }
    return games_over < 2 && frame < 20'000;
  };
  Run();
  ASSERT_EQ(games_over, 2) << "the ship was caught twice";
  EXPECT_GE(kills_at_end, 12) << "the level rose past 2";
  EXPECT_GT(score_at_end, 0.0f);
  ASSERT_TRUE(game_over_frame.has_value());
  EXPECT_TRUE(TextShownAt(*game_over_frame, "GAMEOVER", 360, 300));
  EXPECT_TRUE(TextShownAt(*game_over_frame, "Press Any Key", 342, 332));
  EXPECT_TRUE(TextShownAt(*game_over_frame,
                          arena::ScoreLine(kills_at_end / 10 + 1, static_cast<std::int32_t>(score_at_end)), 320, 316));
  EXPECT_EQ(game.FrameTimer, first_timer) << "one timer across games";
}

TEST_F(ProgramTest, OldShotsFlyOnIntoTheNextGame) {
  // Circling keeps the ship off the walls, so its shots stay in flight.
  backend.KeyDownAt(1'000'100, kSpace);
  backend.KeyDownAt(1'000'100, platform::vk::kLeft);
  std::size_t shots_at_game_over = 0;
  std::size_t shots_in_new_game = 0;
  bool over = false;
  backend.on_present = [&](std::int64_t, const platform::Canvas&) {
    if (!over && game.GameOver == 1) {
      over = true;
      shots_at_game_over = game.Bullets.List.Size();
      backend.KeyUpAt(backend.NowMillis() + 1, kSpace);
      backend.KeyDownAt(backend.NowMillis() + 150, 'A');
      return true;
    }
    if (over) {
      shots_in_new_game = game.Bullets.List.Size();
      return false;
    }
    return true;
  };
  Run();
  ASSERT_TRUE(over);
  ASSERT_GT(shots_at_game_over, 0u) << "space was held to the end";
  EXPECT_GT(shots_in_new_game, 0u) << "the shot list is never cleared";
  EXPECT_EQ(game.GameOver, 0);
}

TEST_F(ProgramTest, MissingSpriteNamesTheFile) {
  ASSERT_EQ(chdir("/"), 0);
  try {
    arena::RunMainProgram(game);
    FAIL() << "expected a start-up error";
  } catch (const platform::StartupError& error) {
    EXPECT_NE(error.message.find("gfx/player.png"), std::string::npos) << error.message;
  }
}

TEST_F(ProgramTest, NoDisplayIsAStartupError) {
  backend.fail_display = true;
  EXPECT_THROW(arena::RunMainProgram(game), platform::StartupError);
}

}  // namespace
}  // namespace arena_test

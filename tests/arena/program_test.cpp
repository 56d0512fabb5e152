// The arena shooter's main program played on the headless backend.

#include <unistd.h>

#include <cmath>
#include <optional>

#include "arena_fixture.h"
#include "support/scripted_random.h"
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

  // The game's draws get these values, in order, and are recorded.
  ScriptedRandom& ScriptRandom(std::initializer_list<double> values) {
    auto scripted = std::make_unique<ScriptedRandom>();
    ScriptedRandom& ref = *scripted;
    ref.values.assign(values.begin(), values.end());
    platform.SetRandomSource(std::move(scripted));
    return ref;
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

TEST_F(ProgramTest, EscapeHeldAtTheTopOfAPassEndsBeforeAnyUpdate) {
  ScriptRandom({2, 0, 0});  // the first enemy far from the ship, at (0, 0)
  backend.TapAt(1'000'100, 'A');
  backend.KeyDownAfterFrame(5, kEscape);
  float enemy_x = 0, enemy_y = 0, ship_x = 0, ship_y = 0;
  std::int32_t shown = -1;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame == 5) {
      EXPECT_EQ(game.Enemies.List.Size(), 1u);
      game.Enemies.List.Walk([&](arena::Enemy& e) {
        enemy_x = e.X;
        enemy_y = e.Y;
      });
      ship_x = game.Player.X;
      ship_y = game.Player.Y;
      shown = game.Player.ShownScore;
    }
    return true;
  };
  EXPECT_EQ(Run(), std::optional<int>(0));
  EXPECT_EQ(backend.FramesShown(), 5) << "the sixth frame is never shown";
  ASSERT_EQ(game.Enemies.List.Size(), 1u);
  game.Enemies.List.Walk([&](arena::Enemy& e) {
    EXPECT_EQ(e.X, enemy_x) << "the enemy has not moved in the pass that Escape ended";
    EXPECT_EQ(e.Y, enemy_y);
    EXPECT_GT(e.Y, 0.0f) << "it did move in the frames before";
  });
  EXPECT_EQ(game.Player.X, ship_x);
  EXPECT_EQ(game.Player.Y, ship_y) << "nor has the ship";
  EXPECT_EQ(game.Player.ShownScore, shown);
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
  const std::string score_line = "Level: " + std::to_string(kills_at_end / 10 + 1) +
                                 ", Punkte: " + std::to_string(static_cast<std::int32_t>(score_at_end));
  EXPECT_TRUE(TextShownAt(*game_over_frame, score_line, 320, 316));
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

// The first enemy of a game placed on the ship, (400, 300) where the run
// starts it, ends that game after one frame.
constexpr std::initializer_list<double> kFirstEnemyOnTheShip = {0, 300, 400};

TEST_F(ProgramTest, FirstEnemyIsPlacedFromDrawsOfKindThenYThenXBoundsIncluded) {
  const struct {
    double kind, y, x;
  } cases[] = {{1, 600, 800}, {2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << ", " << c.y);
    platform::HeadlessBackend b;
    platform::Platform p(b);
    arena::Game g(p);
    auto scripted = std::make_unique<ScriptedRandom>();
    ScriptedRandom& random = *scripted;
    random.values = {c.kind, c.y, c.x};
    p.SetRandomSource(std::move(scripted));
    // Escape ends the title wait and, still held, the program right after
    // the game start: the enemy stands where it was made.
    b.KeyDownAt(1'000'100, kEscape);
    EXPECT_EQ(arena::RunMainProgram(g), 0);
    ASSERT_EQ(random.calls.size(), 3u);
    const double bounds[3][2] = {{0, 2}, {0, 600}, {0, 800}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(random.calls[i].is_int) << "draw " << i;
      EXPECT_EQ(random.calls[i].a, bounds[i][0]) << "draw " << i;
      EXPECT_EQ(random.calls[i].b, bounds[i][1]) << "draw " << i;
    }
    ASSERT_EQ(g.Enemies.List.Size(), 1u);
    g.Enemies.List.Walk([&](arena::Enemy& e) {
      EXPECT_EQ(e.Typ, static_cast<int>(c.kind));
      EXPECT_EQ(e.X, static_cast<float>(c.x));
      EXPECT_EQ(e.Y, static_cast<float>(c.y));
    });
  }
}

TEST_F(ProgramTest, GameOverLineShowsTheTruncatedScoreWhileTheHudShowsTheShownPoints) {
  ScriptRandom({2, 0, 0});  // far from the ship
  backend.TapAt(1'000'100, 'A');
  std::optional<platform::Canvas> game_over;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame == 4) {
      // Before the next frame: a score of 12.7 at full speed (nothing
      // drains) with 9 shown, which that frame's update steps to 10; and
      // the enemy moved onto the ship, so that frame ends the game.
      game.Player.Speed = 4.0f;
      game.Player.Score = 12.7f;
      game.Player.ShownScore = 9;
      game.Enemies.List.Walk([&](arena::Enemy& e) {
        e.X = game.Player.X;
        e.Y = game.Player.Y;
      });
    }
    if (game.GameOver == 1) {
      game_over = canvas;
      return false;
    }
    return frame < 10;
  };
  Run();
  ASSERT_TRUE(game_over.has_value()) << "the enemy on the ship ended the game";
  EXPECT_EQ(backend.FramesShown(), 5);
  EXPECT_EQ(game.Player.ShownScore, 10);
  EXPECT_EQ(game.Player.Score, 12.7f);
  EXPECT_TRUE(TextShownAt(*game_over, "Level: 1, Punkte: 10", 320, 10));
  EXPECT_FALSE(TextShownAt(*game_over, "Level: 1, Punkte: 12", 320, 10));
  EXPECT_TRUE(TextShownAt(*game_over, "Level: 1, Punkte: 12", 320, 316));
  EXPECT_FALSE(TextShownAt(*game_over, "Level: 1, Punkte: 10", 320, 316));
  EXPECT_TRUE(TextShownAt(*game_over, "GAMEOVER", 360, 300));
  EXPECT_TRUE(TextShownAt(*game_over, "Press Any Key", 342, 332));
}

TEST_F(ProgramTest, AKeyPressedDuringTheGameOverPauseDoesNotEndTheWait) {
  const struct {
    std::int64_t pressed_after_ms;  // after the game-over frame was shown
    bool next_game;
  } cases[] = {{5, false}, {95, false}, {105, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pressed " << c.pressed_after_ms << " ms after the show");
    platform::HeadlessBackend b;
    platform::Platform p(b);
    arena::Game g(p);
    auto scripted = std::make_unique<ScriptedRandom>();
    scripted->values = kFirstEnemyOnTheShip;
    p.SetRandomSource(std::move(scripted));
    b.idle_limit_ms = 2'000;
    b.TapAt(1'000'100, 'A');
    std::int64_t game_over_frame = 0;
    b.on_present = [&](std::int64_t frame, const platform::Canvas&) {
      if (g.GameOver == 1 && game_over_frame == 0) {
        game_over_frame = frame;
        b.TapAt(b.NowMillis() + c.pressed_after_ms, 'B', 10);
      }
      return frame < 10;
    };
    try {
      arena::RunMainProgram(g);
    } catch (const HeadlessStop&) {
    }
    ASSERT_EQ(game_over_frame, 2) << "the first frame of play ended the game";
    if (c.next_game) {
      EXPECT_GT(b.FramesShown(), game_over_frame) << "a press after the pause starts the next game";
    } else {
      EXPECT_EQ(b.FramesShown(), game_over_frame) << "still waiting at the game-over screen";
    }
  }
}

TEST_F(ProgramTest, GameStartResetsKillsAndScoreButNotTheShownPoints) {
  ScriptRandom(kFirstEnemyOnTheShip);  // the second game's enemy: (0, 0)
  backend.TapAt(1'000'100, 'A');
  std::optional<platform::Canvas> first_of_next_game;
  std::int32_t kills = -1;
  float score = -1;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame == 2) {
      EXPECT_EQ(game.GameOver, 1);
      // As a long game would have left them.
      game.Player.Kills = 25;
      game.Player.Score = 300.5f;
      game.Player.ShownScore = 40;
      backend.TapAt(backend.NowMillis() + 150, 'A');
    }
    if (frame == 3) {
      first_of_next_game = canvas;
      kills = game.Player.Kills;
      score = game.Player.Score;
    }
    return frame < 3;
  };
  Run();
  ASSERT_TRUE(first_of_next_game.has_value());
  EXPECT_EQ(kills, 0);
  EXPECT_EQ(score, 0.0f);
  // Level 1 again; the shown points step down from where they stood.
  EXPECT_TRUE(TextShownAt(*first_of_next_game, "Level: 1, Punkte: 39", 320, 10));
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

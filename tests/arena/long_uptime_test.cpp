// The arena shooter on a machine that has been up for weeks: the clock the
// fire delay is measured on must still let the ship fire.

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <set>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using platform::vk::kEscape;
using platform::vk::kSpace;

constexpr std::int64_t kDayMs = 86'400'000;

struct Fired {
  std::set<std::int32_t> shot_times;  // every NextShotTime seen after a frame
  std::int64_t frames = 0;
};

// Plays the real program from a boot clock of uptime_ms: a press of space
// ends the title wait and stays held; Escape ends the run after 60 frames.
Fired PlayWithSpaceHeld(std::int64_t uptime_ms) {
  EXPECT_EQ(chdir(ARENA_DIR), 0);
  platform::HeadlessBackend backend(uptime_ms);
  backend.idle_limit_ms = 5'000;
  platform::Platform platform(backend);
  arena::Game game(platform);
  backend.KeyDownAt(uptime_ms + 100, kSpace);
  backend.KeyDownAfterFrame(61, kEscape);
  Fired fired;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    fired.frames = frame;
    if (frame > 1 && game.Player.NextShotTime != 0) fired.shot_times.insert(game.Player.NextShotTime);
    return game.GameOver == 0;
  };
  try {
    EXPECT_EQ(arena::RunMainProgram(game), 0);
  } catch (const platform::HeadlessStop&) {
    ADD_FAILURE() << "the run stopped before Escape (game over?) at frame " << fired.frames;
  }
  return fired;
}

TEST(LongUptime, SpaceHeldFiresAfterWeeksOfUptime) {
  for (std::int64_t days : {25, 30, 45, 49}) {
    const Fired fired = PlayWithSpaceHeld(days * kDayMs);
    // 60 frames are a second of play; a shot needs more than 100 ms since
    // the one before: 7 frames of 16.7 ms, so 9 shots (frames 1, 8, 15, ...).
    EXPECT_EQ(fired.frames, 61) << days << " days";
    EXPECT_EQ(fired.shot_times.size(), 9u) << days << " days";
    for (std::int32_t t : fired.shot_times) EXPECT_GT(t, 0) << days << " days";
  }
}

}  // namespace
}  // namespace arena_test

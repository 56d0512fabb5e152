// Keys already down when the arena's window gets the focus: the window
// system then reports each as going down, without the repeat mark.

#include <unistd.h>

#include <optional>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using platform::ScriptedEvent;
using platform::vk::kEscape;
using platform::vk::kSpace;

constexpr std::int64_t kStart = 1'000'000;  // the headless clock at start-up

class HeldKeyTest : public ::testing::Test {
 protected:
  HeldKeyTest() : platform(backend), game(platform) {
    EXPECT_EQ(chdir(ARENA_DIR), 0);
    backend.idle_limit_ms = 5'000;
  }

  std::optional<int> Run() {
    try {
      return arena::RunMainProgram(game);
    } catch (const platform::HeadlessStop&) {
      return std::nullopt;
    }
  }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  arena::Game game;
};

TEST_F(HeldKeyTest, KeyHeldWhileTheArenaStartsDoesNotEndTheTitleWait) {
  backend.Schedule(ScriptedEvent::FocusChangeAt(kStart, {kSpace}));
  backend.KeyDownAt(kStart + 40, kSpace);
  for (int i = 1; i <= 5; ++i) backend.Schedule({kStart + 40 + i * 40, ScriptedEvent::Type::KeyRepeat, kSpace});
  EXPECT_FALSE(Run().has_value());
  EXPECT_EQ(backend.FramesShown(), 1) << "still at the title";
}

TEST_F(HeldKeyTest, KeyHeldWhileTheArenaStartsEndsTheTitleWaitOncePressedAgain) {
  backend.Schedule(ScriptedEvent::FocusChangeAt(kStart, {kSpace}));
  backend.KeyDownAt(kStart + 40, kSpace);
  backend.KeyUpAt(kStart + 300, kSpace);
  backend.KeyDownAt(kStart + 500, kEscape);
  EXPECT_EQ(Run(), std::optional<int>(0));
  EXPECT_EQ(backend.FramesShown(), 1) << "Escape ended the title wait and the program";
}

}  // namespace
}  // namespace arena_test

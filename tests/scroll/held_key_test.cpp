// Keys already down when the scrolling shooter's window gets the focus: the
// window system then reports each as going down, without the repeat mark.

#include <optional>

#include "program_fixture.h"

namespace scroll_test {
namespace {

using platform::ScriptedEvent;
using platform::vk::kEscape;
using platform::vk::kN;

constexpr std::int64_t kStart = 1'000'000;  // the headless clock at start-up

// Escape held while the program starts, let go while the question is up,
// then N: the game must play on.
TEST_F(ProgramTest, EscapeHeldFromBeforeTheStartDoesNotEndTheGame) {
  backend.Schedule(ScriptedEvent::FocusChangeAt(kStart, {kEscape}));
  backend.KeyDownAt(kStart + 40, kEscape);  // its next auto-repeat, as a press
  for (int i = 1; i <= 5; ++i) backend.Schedule({kStart + 40 + i * 40, ScriptedEvent::Type::KeyRepeat, kEscape});
  backend.KeyUpAt(kStart + 400, kEscape);
  backend.KeyDownAt(kStart + 600, kN);
  backend.on_present = [](std::int64_t frame, const platform::Canvas&) { return frame < 30; };
  EXPECT_FALSE(Run().has_value()) << "Escape held from before ended the program";
  EXPECT_EQ(backend.FramesShown(), 30);
  EXPECT_EQ(backend.Mode().depth, 0) << "answered N";
}

// Escape pressed again after its release does end the program.
TEST_F(ProgramTest, EscapeHeldFromBeforeTheStartEndsTheGameOncePressedAgain) {
  backend.Schedule(ScriptedEvent::FocusChangeAt(kStart, {kEscape}));
  backend.KeyDownAt(kStart + 40, kEscape);
  backend.KeyUpAt(kStart + 400, kEscape);
  backend.KeyDownAt(kStart + 600, kN);
  backend.KeyDownAfterFrame(10, kEscape);
  EXPECT_EQ(Run(), std::optional<int>(0));
  EXPECT_EQ(backend.FramesShown(), 10) << "the question and nine frames, Escape hit after the tenth";
}

}  // namespace
}  // namespace scroll_test

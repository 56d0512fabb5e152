/*
 * Drives a Platform over HeadlessBackend, a display with no screen whose clock starts at the time
 * given to its constructor. An on_present observer sees each shown frame with its 1-based number
 * and ends the run by returning false, which makes ShowFrame throw HeadlessStop. Key events are
 * scripted at clock times or after a number of shown frames. A wait with nothing pending throws
 * HeadlessStop once idle time passes idle_limit_ms, and a shown frame or a delivered event
 * restarts that count.
 */
#include "platform/headless_backend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using platform::HeadlessBackend;
using platform::HeadlessStop;
using platform::Platform;
namespace vk = platform::vk;

// Start of the simulated clock in milliseconds; scripted times are written as kStart plus an
// offset.
constexpr std::int64_t kStart = 1'000'000;

// Frames are numbered from 1, and the observer is handed the platform's own canvas, at the size
// the display was opened with.
TEST(HeadlessBackend, ObserverSeesEveryShownFrameWithItsNumber) {
  HeadlessBackend backend(kStart);
  Platform p(backend);
  p.OpenDisplay(32, 24, 0, 60);
  std::vector<std::int64_t> frames;
  const platform::Canvas* seen = nullptr;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    frames.push_back(frame);
    seen = &canvas;
    return true;
  };
  for (int i = 0; i < 4; ++i) p.ShowFrame();
  EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(backend.FramesShown(), 4);
  EXPECT_EQ(seen, &p.canvas());
  EXPECT_EQ(seen->Width(), 32);
  EXPECT_EQ(seen->Height(), 24);
}

TEST(HeadlessBackend, ObserverReturningFalseStopsTheRun) {
  HeadlessBackend backend(kStart);
  Platform p(backend);
  // Returns false for frame 3, so the third ShowFrame throws, and that frame is still counted.
  backend.on_present = [](std::int64_t frame, const platform::Canvas&) { return frame < 3; };
  p.ShowFrame();
  p.ShowFrame();
  EXPECT_THROW(p.ShowFrame(), HeadlessStop);
  EXPECT_EQ(backend.FramesShown(), 3);
}

struct IdleCase {
  std::string name;
  std::vector<int> pauses_ms;  // the last one is where the run stops, if any
  bool stops;
};

// With a 500 ms limit, idle time must pass the limit to stop: 250 + 250 = 500 runs on, while 250 +
// 250 + 1 = 501 stops, as does a single 501.
TEST(HeadlessBackend, WaitWithTheScriptSpentStopsAfterTheIdleLimit) {
  const std::vector<IdleCase> cases = {
      {"short waits", {100, 100, 100}, false},
      {"waits that add up to the limit", {250, 250}, false},
      {"waits that add up past the limit", {250, 250, 1}, true},
      {"one long wait", {501}, true},
  };
  for (const IdleCase& c : cases) {
    HeadlessBackend backend(kStart);
    backend.idle_limit_ms = 500;
    Platform p(backend);
    bool stopped = false;
    std::size_t stopped_at = 0;
    // The loop ends at the first HeadlessStop and remembers which pause threw it.
    for (std::size_t i = 0; i < c.pauses_ms.size() && !stopped; ++i) {
      try {
        p.Pause(c.pauses_ms[i]);
      } catch (const HeadlessStop&) {
        stopped = true;
        stopped_at = i;
      }
    }
    EXPECT_EQ(stopped, c.stops) << c.name;
    if (c.stops) {
      EXPECT_EQ(stopped_at, c.pauses_ms.size() - 1) << c.name;
    }
  }
}

TEST(HeadlessBackend, WaitForKeyWithNothingLeftStopsAfterTheIdleLimit) {
  HeadlessBackend backend(kStart);
  backend.idle_limit_ms = 300;
  Platform p(backend);
  EXPECT_THROW(p.WaitForKey(), HeadlessStop);
  // The wait ends between 301 and 305 ms after the start, just past the 300 ms limit.
  EXPECT_GT(backend.NowMillis() - kStart, 300);
  EXPECT_LE(backend.NowMillis() - kStart, 305);
}

// The key press at +2000 ms is far past the 300 ms limit, yet the wait runs on to it because an
// event is still scripted.
TEST(HeadlessBackend, PendingEventKeepsAWaitGoingPastTheIdleLimit) {
  HeadlessBackend backend(kStart);
  backend.idle_limit_ms = 300;
  backend.KeyDownAt(kStart + 2000, 'A');
  Platform p(backend);
  EXPECT_EQ(p.WaitForKey(), 'A');
  EXPECT_GE(backend.NowMillis() - kStart, 2000);
  // The event counts as activity: the idle time starts again from it.
  EXPECT_NO_THROW(p.Pause(300));
  // 300 ms brings idle time exactly to the limit; one more millisecond passes it.
  EXPECT_THROW(p.Pause(1), HeadlessStop);
}

// Thirty 80 ms pauses add up to 2400 ms, far past the 100 ms limit. Each shown frame restarts the
// count, and 80 stays under it.
TEST(HeadlessBackend, ShowingAFrameCountsAsActivity) {
  HeadlessBackend backend(kStart);
  backend.idle_limit_ms = 100;
  Platform p(backend);
  for (int i = 0; i < 30; ++i) {
    p.Pause(80);
    p.ShowFrame();
  }
  EXPECT_EQ(backend.FramesShown(), 30);
}

// A failed display becomes a one-line StartupError and is not counted as opened.
TEST(HeadlessBackend, FailingDisplayMakesOpenDisplayThrowAStartupError) {
  HeadlessBackend backend(kStart);
  backend.fail_display = true;
  Platform p(backend);
  try {
    p.OpenDisplay(800, 600, 0, 60);
    ADD_FAILURE() << "no error";
  } catch (const platform::StartupError& error) {
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
  }
  EXPECT_EQ(backend.DisplayOpenCount(), 0);
}

TEST(HeadlessBackend, OpenDisplayTakesTheModeAndSizesTheCanvas) {
  HeadlessBackend backend(kStart);
  Platform p(backend);
  p.OpenDisplay(800, 600, 32, 60);
  EXPECT_EQ(backend.DisplayOpenCount(), 1);
  EXPECT_EQ(backend.Mode().width, 800);
  EXPECT_EQ(backend.Mode().height, 600);
  EXPECT_EQ(backend.Mode().depth, 32);
  EXPECT_EQ(backend.Mode().refresh_hz, 60);
  EXPECT_EQ(p.canvas().Width(), 800);
  EXPECT_EQ(p.canvas().Height(), 600);
  p.OpenDisplay(640, 480, 0, 60);
  EXPECT_EQ(backend.DisplayOpenCount(), 2);
  EXPECT_EQ(p.canvas().Width(), 640);
}

// Opening a display drops hit counts gathered before it, both from keys already taken in and from
// scripted events due by then. A key still down stays held.
TEST(HeadlessBackend, OpenDisplayDiscardsHitsCountedBeforeIt) {
  HeadlessBackend backend(kStart);
  backend.TapAt(kStart - 100, vk::kSpace, 10);  // due, not yet taken in
  backend.KeyDownAt(kStart, vk::kLeft);         // due and still held
  backend.KeyDownAt(kStart + 50, vk::kEnter);   // after the display opened
  Platform p(backend);
  p.keyboard().KeyDown('Z', false);  // already taken in
  p.OpenDisplay(64, 48, 0, 60);
  EXPECT_EQ(p.KeyHits('Z'), 0);
  EXPECT_EQ(p.KeyHits(vk::kSpace), 0);
  EXPECT_EQ(p.KeyHits(vk::kLeft), 0);
  EXPECT_TRUE(p.KeyHeld(vk::kLeft));
  p.Pause(50);
  EXPECT_EQ(p.KeyHits(vk::kEnter), 1);
}

// Frame-scripted events arrive once that many frames are shown: Up goes down after frame 2 and up
// after frame 3. Only the reading after the second frame finds it held.
TEST(HeadlessBackend, EventsByFrameArriveOnceThatManyFramesWereShown) {
  HeadlessBackend backend(kStart);
  backend.KeyDownAfterFrame(2, vk::kUp);
  backend.KeyUpAfterFrame(3, vk::kUp);
  Platform p(backend);
  std::vector<bool> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(p.KeyHeld(vk::kUp));
    p.ShowFrame();
  }
  held.push_back(p.KeyHeld(vk::kUp));
  EXPECT_EQ(held, (std::vector<bool>{false, false, true, false, false}));
}

// A focus change releases every held key, while the hit that Left already earned stays counted.
TEST(HeadlessBackend, ScriptedFocusChangeReleasesEveryKey) {
  HeadlessBackend backend(kStart);
  backend.KeyDownAt(kStart, vk::kLeft);
  backend.KeyDownAt(kStart, vk::kSpace);
  backend.Schedule({kStart + 10, platform::ScriptedEvent::Type::FocusChange, 0});
  Platform p(backend);
  EXPECT_TRUE(p.KeyHeld(vk::kLeft));
  EXPECT_TRUE(p.KeyHeld(vk::kSpace));
  p.Pause(10);
  EXPECT_FALSE(p.KeyHeld(vk::kLeft));
  EXPECT_FALSE(p.KeyHeld(vk::kSpace));
  EXPECT_EQ(p.KeyHits(vk::kLeft), 1);
}

// A tap at +10 ms held for 30 ms is down from offset 10 up to, but not at, offset 40.
TEST(HeadlessBackend, TapHoldsTheKeyForTheGivenTime) {
  HeadlessBackend backend(kStart);
  backend.TapAt(kStart + 10, vk::kDown, 30);
  Platform p(backend);
  std::vector<bool> held;
  for (int t : {0, 10, 39, 40}) {
    // Pauses by the gap between the target offset and the clock, so readings fall at exactly 0,
    // 10, 39 and 40 ms; the first pause is 0.
    p.Pause(t - static_cast<int>(backend.NowMillis() - kStart));
    held.push_back(p.KeyHeld(vk::kDown));
  }
  EXPECT_EQ(held, (std::vector<bool>{false, true, true, false}));
}

}  // namespace

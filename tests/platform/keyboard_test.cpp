/*
 * Checks how platform::Keyboard turns key-down, repeat, key-up and focus-change reports into held
 * state, per-key hit counts, a total press count and the last pressed key. It also checks how
 * platform::Platform's WaitForKey and key queries behave over a HeadlessBackend that plays
 * scripted events on a virtual clock. The hit tests drive one Keyboard per case through Apply or
 * the identity-taking KeyDown, then read Held, TakeHits and PressCount in that order, because
 * TakeHits clears what it returns. The wait tests shift each script by kStart, build a Platform
 * over the backend, and check both the key returned and the virtual time at which the wait ends.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

using platform::Keyboard;
using platform::ScriptedEvent;
namespace vk = platform::vk;

enum class Ev { Down, Repeat, Up, Focus };

// Maps a step to its Keyboard call; Repeat and Down both go to KeyDown, differing only in the
// repeat flag passed as true.
void Apply(Keyboard& keyboard, Ev ev, int key) {
  switch (ev) {
    case Ev::Down:
      keyboard.KeyDown(key, false);
      break;
    case Ev::Repeat:
      keyboard.KeyDown(key, true);
      break;
    case Ev::Up:
      keyboard.KeyUp(key);
      break;
    case Ev::Focus:
      keyboard.FocusChanged();
      break;
  }
}

// Held is tracked per code: pressing and releasing Left never changes what Right reports.
TEST(Keyboard, KeyIsHeldFromPressToReleaseAndOnlyThatKey) {
  Keyboard keyboard;
  EXPECT_FALSE(keyboard.Held(vk::kLeft));
  keyboard.KeyDown(vk::kLeft, false);
  EXPECT_TRUE(keyboard.Held(vk::kLeft));
  EXPECT_FALSE(keyboard.Held(vk::kRight));
  keyboard.KeyDown(vk::kRight, false);
  keyboard.KeyUp(vk::kLeft);
  EXPECT_FALSE(keyboard.Held(vk::kLeft));
  EXPECT_TRUE(keyboard.Held(vk::kRight));
  // Releasing a key that is not down changes nothing.
  keyboard.KeyUp(vk::kUp);
  EXPECT_TRUE(keyboard.Held(vk::kRight));
}

// One row of the hit table, replayed on Space alone; hits is what TakeHits must return, and
// held_after is what Held must report, once every event has been applied.
struct HitCase {
  std::string name;
  std::vector<Ev> events;  // all on the one key under test
  int hits;
  bool held_after;
};

// Only a press seen going down from released counts. After a focus change, a down with no release
// in between is not a press, and neither is a repeat of a key never seen going down; either way
// the key counts again only after an Up, e.g. Repeat, Up, Down gives 1 hit, held.
TEST(Keyboard, HitsCountFreshPressesOnly) {
  const std::vector<HitCase> cases = {
      {"no events", {}, 0, false},
      {"one tap", {Ev::Down, Ev::Up}, 1, false},
      {"auto-repeat while held", {Ev::Down, Ev::Repeat, Ev::Repeat, Ev::Repeat, Ev::Up}, 1, false},
      {"three taps", {Ev::Down, Ev::Up, Ev::Down, Ev::Up, Ev::Down, Ev::Up}, 3, false},
      {"second down while still held", {Ev::Down, Ev::Down}, 1, true},
      {"repeat alone", {Ev::Repeat, Ev::Repeat}, 0, false},
      {"focus change while held", {Ev::Down, Ev::Focus}, 1, false},
      // The window system reports a key held across the change as going
      // down again, with no release between.
      {"down again after focus change, never released", {Ev::Down, Ev::Focus, Ev::Down, Ev::Repeat}, 1, false},
      {"released and pressed after focus change", {Ev::Down, Ev::Focus, Ev::Up, Ev::Down}, 2, true},
      {"repeat of a key never seen going down, then down", {Ev::Repeat, Ev::Down}, 0, false},
      {"repeat of a key never seen going down, released, pressed", {Ev::Repeat, Ev::Up, Ev::Down}, 1, true},
      {"release without press", {Ev::Up}, 0, false},
  };
  // A fresh Keyboard per case, so no hits or held keys leak from one row to the next.
  for (const HitCase& c : cases) {
    Keyboard keyboard;
    for (Ev ev : c.events) Apply(keyboard, ev, vk::kSpace);
    EXPECT_EQ(keyboard.Held(vk::kSpace), c.held_after) << c.name;
    EXPECT_EQ(keyboard.TakeHits(vk::kSpace), c.hits) << c.name;
    // TakeHits hands over the count and clears it, so a second ask right after returns 0.
    EXPECT_EQ(keyboard.TakeHits(vk::kSpace), 0) << c.name << " (the ask resets)";
    // With a single key in play, the total press count must equal that key's hits.
    EXPECT_EQ(keyboard.PressCount(), static_cast<std::uint64_t>(c.hits)) << c.name;
  }
}

TEST(Keyboard, HitsAreKeptPerKey) {
  Keyboard keyboard;
  keyboard.KeyDown('A', false);
  keyboard.KeyUp('A');
  keyboard.KeyDown('A', false);
  keyboard.KeyDown(vk::kEnter, false);
  EXPECT_EQ(keyboard.TakeHits(vk::kEnter), 1);
  EXPECT_EQ(keyboard.TakeHits('A'), 2);
  EXPECT_EQ(keyboard.TakeHits('B'), 0);
  // LastPressedKey follows the latest fresh press: Enter, not A, which was pressed twice before
  // it.
  EXPECT_EQ(keyboard.LastPressedKey(), vk::kEnter);
}

TEST(Keyboard, FocusChangeReleasesEveryKeyWithoutCountingOrForgettingHits) {
  Keyboard keyboard;
  // 0 and 255 are held as valid codes here, while the unknown-code test treats kCodeCount as out
  // of range.
  for (int key : {vk::kLeft, vk::kUp, vk::kSpace, int{'Z'}, 0, 255}) keyboard.KeyDown(key, false);
  const std::uint64_t presses = keyboard.PressCount();
  keyboard.FocusChanged();
  // Every valid code, 0 up to kCodeCount − 1, must read as released after the change.
  for (int key = 0; key < Keyboard::kCodeCount; ++key) EXPECT_FALSE(keyboard.Held(key)) << key;
  EXPECT_EQ(keyboard.PressCount(), presses);
  EXPECT_EQ(keyboard.TakeHits(vk::kLeft), 1);
  EXPECT_EQ(keyboard.TakeHits(255), 1);
}

// A key that was down before the window had the focus: the window system
// reports it (or its auto-repeat) as going down, without the repeat mark.
TEST(Keyboard, KeyAlreadyDownCountsForNothingUntilReleasedAndPressedAgain) {
  using platform::KeyDownKind;
  Keyboard keyboard;
  constexpr int kEscapeId = 41;
  // This form takes a physical key identity, then its code, then the kind. Once the identity is
  // reported kAlreadyDown, a later kPress or kRepeat from it neither holds the code nor counts,
  // until KeyUp of that same identity.
  keyboard.KeyDown(kEscapeId, vk::kEscape, KeyDownKind::kAlreadyDown);
  keyboard.KeyDown(kEscapeId, vk::kEscape, KeyDownKind::kPress);
  keyboard.KeyDown(kEscapeId, vk::kEscape, KeyDownKind::kRepeat);
  EXPECT_FALSE(keyboard.Held(vk::kEscape));
  EXPECT_EQ(keyboard.TakeHits(vk::kEscape), 0);
  EXPECT_EQ(keyboard.PressCount(), 0u);
  keyboard.KeyUp(kEscapeId);
  keyboard.KeyDown(kEscapeId, vk::kEscape, KeyDownKind::kPress);
  EXPECT_TRUE(keyboard.Held(vk::kEscape));
  EXPECT_EQ(keyboard.TakeHits(vk::kEscape), 1);
  EXPECT_EQ(keyboard.PressCount(), 1u);
  // Told while it is held as pressed: it stays held, nothing more counts.
  keyboard.KeyDown(kEscapeId, vk::kEscape, KeyDownKind::kAlreadyDown);
  EXPECT_TRUE(keyboard.Held(vk::kEscape));
  EXPECT_EQ(keyboard.PressCount(), 1u);
}

// Physical keys that give one code: (identity, code) of each step.
struct SharedCodeStep {
  // True for a KeyDown of kind kPress, false for a KeyUp.
  bool down;
  // The physical identity, used to tell apart keys that report the same code.
  int key_id;
};

// A row of sharing cases: hits, presses and held_after are what the code reports once all steps
// have run.
struct SharedCodeCase {
  std::string name;
  int code;
  std::vector<SharedCodeStep> steps;
  int hits;
  std::uint64_t presses;
  bool held_after;
};

TEST(Keyboard, KeysThatShareACodeArePressedAndReleasedEachOnItsOwn) {
  // Identities as SDL numbers keys by place: 40 Return, 88 keypad Enter,
  // 225 left Shift, 229 right Shift, 54 comma, 55 period.
  const std::vector<SharedCodeCase> cases = {
      {"second Enter pressed while the first is held", vk::kEnter, {{true, 40}, {true, 88}}, 2, 2, true},
      {"releasing one Enter leaves the other held", vk::kEnter, {{true, 40}, {true, 88}, {false, 40}}, 2, 2, true},
      {"both Enters released", vk::kEnter, {{true, 40}, {true, 88}, {false, 88}, {false, 40}}, 2, 2, false},
      {"one Shift released twice", vk::kShift, {{true, 225}, {true, 229}, {false, 225}, {false, 225}}, 2, 2, true},
      {"period pressed while comma is held", vk::kOther, {{true, 54}, {true, 55}}, 2, 2, true},
      {"the same key twice is one press", vk::kOther, {{true, 54}, {true, 54}}, 1, 1, true},
  };
  // Each identity is pressed and released on its own. The code reads held while any identity of it
  // is down, so releasing 225 twice still leaves 229 holding Shift, and repeating one identity
  // adds no second press.
  for (const SharedCodeCase& c : cases) {
    Keyboard keyboard;
    for (const SharedCodeStep& step : c.steps) {
      if (step.down) {
        keyboard.KeyDown(step.key_id, c.code, platform::KeyDownKind::kPress);
      } else {
        keyboard.KeyUp(step.key_id);
      }
    }
    EXPECT_EQ(keyboard.Held(c.code), c.held_after) << c.name;
    EXPECT_EQ(keyboard.TakeHits(c.code), c.hits) << c.name;
    EXPECT_EQ(keyboard.PressCount(), c.presses) << c.name;
  }
}

TEST(Keyboard, FocusChangeReleasesEveryKeyOfASharedCode) {
  Keyboard keyboard;
  keyboard.KeyDown(40, vk::kEnter, platform::KeyDownKind::kPress);
  keyboard.KeyDown(88, vk::kEnter, platform::KeyDownKind::kPress);
  keyboard.FocusChanged();
  EXPECT_FALSE(keyboard.Held(vk::kEnter));
  keyboard.KeyUp(40);
  // Identity 40 was released after the change, so this is a fresh press and holds Enter again.
  keyboard.KeyDown(40, vk::kEnter, platform::KeyDownKind::kPress);
  EXPECT_TRUE(keyboard.Held(vk::kEnter));
  // The other Enter, still down across the change, lets go of nothing.
  keyboard.KeyUp(88);
  // 88 lost its hold at the focus change, so its late KeyUp does not release the Enter that 40 now
  // holds.
  EXPECT_TRUE(keyboard.Held(vk::kEnter));
  keyboard.KeyUp(40);
  EXPECT_FALSE(keyboard.Held(vk::kEnter));
}

TEST(Keyboard, DiscardHitsForgetsCountsButKeepsHeldKeys) {
  Keyboard keyboard;
  keyboard.KeyDown(vk::kDown, false);
  keyboard.KeyDown(vk::kY, false);
  keyboard.KeyUp(vk::kY);
  // Counts are dropped, but Down stays held; the new Y press then counts 1 from zero.
  keyboard.DiscardHits();
  EXPECT_EQ(keyboard.TakeHits(vk::kDown), 0);
  EXPECT_EQ(keyboard.TakeHits(vk::kY), 0);
  EXPECT_TRUE(keyboard.Held(vk::kDown));
  keyboard.KeyDown(vk::kY, false);
  EXPECT_EQ(keyboard.TakeHits(vk::kY), 1);
}

TEST(Keyboard, UnknownKeyCodesAreIgnored) {
  Keyboard keyboard;
  keyboard.KeyDown(vk::kSpace, false);
  const std::uint64_t presses = keyboard.PressCount();
  // Negatives, kCodeCount itself and values far beyond it all fall outside the valid range, so
  // none may count, hold or change LastPressedKey.
  for (int key : {-1, -256, INT_MIN, Keyboard::kCodeCount, 1000, INT_MAX}) {
    keyboard.KeyDown(key, false);
    keyboard.KeyDown(key, true);
    EXPECT_FALSE(keyboard.Held(key)) << key;
    EXPECT_EQ(keyboard.TakeHits(key), 0) << key;
    keyboard.KeyUp(key);
  }
  EXPECT_EQ(keyboard.PressCount(), presses);
  EXPECT_EQ(keyboard.LastPressedKey(), vk::kSpace);
  EXPECT_TRUE(keyboard.Held(vk::kSpace));
  EXPECT_EQ(keyboard.TakeHits(vk::kSpace), 1);
}

// WaitForKey over the headless backend: times are offsets from the virtual
// start, where the wait begins.
constexpr std::int64_t kStart = 1'000'000;

// One wait scenario: a script given as offsets from kStart, the key WaitForKey must return, and
// the earliest offset at which that key's press can be seen.
struct WaitCase {
  std::string name;
  std::vector<ScriptedEvent> script;  // at_ms relative to kStart
  int key;                            // the key that ends the wait
  std::int64_t ends_at;               // first moment it could see that press
};

TEST(WaitForKey, OnlyAPressBeginningAfterTheCallEndsIt) {
  using T = ScriptedEvent::Type;
  // Events at offset 0 are due when the wait begins and count as before the call. Their repeats, a
  // down again after a focus change, a down of a key reported held at focus, and unknown code 300
  // all leave the wait running; a second identity of a held code does end it.
  const std::vector<WaitCase> cases = {
      {"a press after the call", {{40, T::KeyDown, 'A'}}, 'A', 40},
      {"held before the call, its repeats, then another key",
       {{0, T::KeyDown, vk::kSpace}, {100, T::KeyRepeat, vk::kSpace}, {130, T::KeyRepeat, vk::kSpace},
        {300, T::KeyDown, vk::kEnter}},
       vk::kEnter,
       300},
      {"held before the call, released and pressed again",
       {{0, T::KeyDown, vk::kSpace}, {100, T::KeyUp, vk::kSpace}, {200, T::KeyDown, vk::kSpace}},
       vk::kSpace,
       200},
      {"tapped before the call", {{-50, T::KeyDown, 'Y'}, {-20, T::KeyUp, 'Y'}, {60, T::KeyDown, 'N'}}, 'N', 60},
      {"focus change while held, then repeats",
       {{0, T::KeyDown, vk::kLeft}, {50, T::FocusChange, 0}, {80, T::KeyRepeat, vk::kLeft},
        {400, T::KeyDown, vk::kRight}},
       vk::kRight,
       400},
      {"an unknown key code, then a real one", {{10, T::KeyDown, 300}, {90, T::KeyDown, vk::kEscape}}, vk::kEscape, 90},
      {"another key of the held key's code",
       {{0, T::KeyDown, vk::kOther, 54}, {100, T::KeyDown, vk::kOther, 55}},
       vk::kOther,
       100},
      {"focus comes while the key is down, then its auto-repeat as a fresh press",
       {ScriptedEvent::FocusChangeAt(0, {vk::kEscape}), {40, T::KeyDown, vk::kEscape},
        {80, T::KeyRepeat, vk::kEscape}, {300, T::KeyUp, vk::kEscape}, {500, T::KeyDown, vk::kN}},
       vk::kN,
       500},
      {"focus comes while the key is down, it is released and pressed again",
       {ScriptedEvent::FocusChangeAt(0, {vk::kSpace}), {40, T::KeyDown, vk::kSpace}, {300, T::KeyUp, vk::kSpace},
        {450, T::KeyDown, vk::kSpace}},
       vk::kSpace,
       450},
      {"focus comes with another key down, then this one is pressed",
       {ScriptedEvent::FocusChangeAt(0, {vk::kSpace}), {40, T::KeyDown, vk::kEnter}},
       vk::kEnter,
       40},
      {"held before a focus change, down again after it, then another key",
       {{0, T::KeyDown, vk::kLeft}, {50, T::FocusChange, 0}, {90, T::KeyDown, vk::kLeft},
        {400, T::KeyDown, vk::kRight}},
       vk::kRight,
       400},
  };
  for (const WaitCase& c : cases) {
    platform::HeadlessBackend backend(kStart);
    for (ScriptedEvent event : c.script) {
      // Scripts are written relative to the start, so each event is moved onto the backend's
      // absolute clock before it is scheduled.
      event.at_ms += kStart;
      backend.Schedule(event);
    }
    platform::Platform p(backend);
    EXPECT_EQ(p.WaitForKey(), c.key) << c.name;
    // The wait sleeps until input arrives, not past the press.
    EXPECT_GE(backend.NowMillis() - kStart, c.ends_at) << c.name;
    // The wait may overrun the ending press by at most 5 ms of virtual time, e.g. ends_at 40
    // allows 40 to 45.
    EXPECT_LE(backend.NowMillis() - kStart, c.ends_at + 5) << c.name;
  }
}

TEST(WaitForKey, KeyHeldSinceBeforeTheCallNeverEndsIt) {
  platform::HeadlessBackend backend(kStart);
  // Caps virtual idling at 1000 ms; the repeats run out at kStart + 150, and the stop comes as
  // HeadlessStop.
  backend.idle_limit_ms = 1000;
  // Space goes down 10 ms before the virtual start, so every repeat after it belongs to a key held
  // before the call.
  backend.KeyDownAt(kStart - 10, vk::kSpace);
  for (int i = 1; i <= 5; ++i) backend.Schedule({kStart + i * 30, ScriptedEvent::Type::KeyRepeat, vk::kSpace});
  platform::Platform p(backend);
  // Nothing in the script can end the wait, so the run is stopped for idling.
  EXPECT_THROW(p.WaitForKey(), platform::HeadlessStop);
  EXPECT_TRUE(p.keyboard().Held(vk::kSpace));
}

TEST(WaitForKey, PressTakenInBeforeTheCallDoesNotEndIt) {
  platform::HeadlessBackend backend(kStart);
  // The third argument is how long the key stays down, 5 ms here and 0 for a same-instant tap.
  backend.TapAt(kStart + 5, 'A', 5);
  backend.KeyDownAt(kStart + 200, 'B');
  platform::Platform p(backend);
  // The pause takes in the A tap before the wait starts, so only B at offset 200 can end it.
  p.Pause(20);
  EXPECT_EQ(p.WaitForKey(), 'B');
  // The earlier hit still belongs to the game's hit count.
  EXPECT_EQ(p.KeyHits('A'), 1);
}

TEST(PlatformKeys, AsksTakeInInputThatIsDueNow) {
  platform::HeadlessBackend backend(kStart);
  backend.KeyDownAt(kStart, vk::kUp);
  backend.KeyDownAt(kStart + 10, vk::kDown);
  platform::Platform p(backend);
  EXPECT_TRUE(p.KeyHeld(vk::kUp));
  // The Down press is scheduled 10 ms ahead and is not yet due, so the query does not see it.
  EXPECT_FALSE(p.KeyHeld(vk::kDown));  // not yet arrived
  // Once the pause has moved the clock to kStart + 10, the Down press is due and the next queries
  // take it in.
  p.Pause(10);
  EXPECT_EQ(p.KeyHits(vk::kDown), 1);
  EXPECT_TRUE(p.KeyHeld(vk::kDown));
  EXPECT_EQ(p.KeyHits(vk::kUp), 1);
  EXPECT_EQ(p.KeyHits(vk::kUp), 0);
}

TEST(PlatformKeys, KeyHitsSeesAPressDueNowWithoutAnEarlierAsk) {
  platform::HeadlessBackend backend(kStart);
  backend.TapAt(kStart, 'Q', 0);  // down and up in the same instant
  platform::Platform p(backend);
  // The press is counted although the key is already up again, because hits are kept after
  // release.
  EXPECT_EQ(p.KeyHits('Q'), 1);
  EXPECT_FALSE(p.KeyHeld('Q'));
}

}  // namespace

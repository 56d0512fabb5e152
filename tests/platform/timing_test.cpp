/*
 * Tests the frame pacing, tick timer and millisecond clock of the platform layer, mostly against a
 * headless backend whose virtual clock is moved by waits and pauses or set directly by the test.
 * FramePacer is driven with chosen clock readings, and each show time it returns is compared with
 * a hand-worked schedule. The ShowFrame tests go through Platform instead, recording the virtual
 * time of each present through the backend's on_present hook. The timer tests pair CreateTimer
 * with WaitTimer and check both the microsecond each wait returns and the tick count it reports.
 * The Millis tests set the backend's boot reading and clock, then check the folded, wrapping
 * 32-bit value.
 */
#include "platform/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

using platform::FramePacer;
using platform::HeadlessBackend;
using platform::Platform;
using platform::TickTimer;

// Boot reading in milliseconds for most backends; times are reported relative to it, so expected
// schedules start at 0.
constexpr std::int64_t kStartMs = 1'000'000;

// Where the n-th show (from 0) lands when every show comes on time.
std::int64_t OnTimeSlot(std::int64_t n) {
  // At 60 Hz the slots floor(n * 1000 / 60) repeat every three shows and 50 ms. For example, n = 4
  // gives (4 / 3) * 50 + kWithinCycle[1] = 50 + 16 = 66, which is floor(4000 / 60).
  constexpr std::int64_t kWithinCycle[3] = {0, 16, 33};
  return (n / 3) * 50 + kWithinCycle[n % 3];
}

// The first show fixes the schedule at 5000; each later call arrives 1 ms after the previous slot
// and must get the next one. For example, the call at 5001 gets 5016.
TEST(FramePacer, ShowsOnTimeFollowTheSixteenSeventeenSeventeenSchedule) {
  FramePacer pacer;
  std::int64_t now = 5000;
  const std::int64_t first = pacer.NextShowTime(now);
  EXPECT_EQ(first, now);  // nothing to wait for at the very first show
  for (std::int64_t n = 1; n <= 120; ++n) {
    // The caller arrives right after the previous show, well before the slot.
    now = 5000 + OnTimeSlot(n - 1) + 1;
    EXPECT_EQ(pacer.NextShowTime(now), 5000 + OnTimeSlot(n)) << "show " << n;
  }
  // Three shows span exactly 50 ms and sixty exactly one second, so the slots do not drift.
  EXPECT_EQ(OnTimeSlot(3), 50);
  EXPECT_EQ(OnTimeSlot(60), 1000);
}

// One call per entry on a fresh pacer; arrivals and shows are paired by index.
struct LateCase {
  std::string name;
  std::vector<std::int64_t> arrivals;  // clock reading at each call
  std::vector<std::int64_t> shows;     // what each call returns
};

// A late call is shown at its arrival, and the next slots count from there. In "late after the
// first show", 100 is past the slot at 16, so the show is at 100 and then at 100 + 16 and 100 +
// 33. In "very late", the call at 500 yields one show, not a burst through the missed slots.
TEST(FramePacer, LateShowRestartsTheScheduleInsteadOfCatchingUp) {
  const std::vector<LateCase> cases = {
      {"early arrivals wait for their slots", {0, 5, 20, 40}, {0, 16, 33, 50}},
      {"arriving exactly at the slot is on time", {0, 16, 33, 50}, {0, 16, 33, 50}},
      {"late by one millisecond", {0, 17, 18, 40}, {0, 17, 33, 50}},
      {"late after the first show restarts with a 16", {0, 100, 101, 117}, {0, 100, 116, 133}},
      {"late mid-cycle restarts with a 16", {0, 1, 17, 90, 91, 107, 124}, {0, 16, 33, 90, 106, 123, 140}},
      {"very late shows do not burst", {0, 500, 501, 502}, {0, 500, 516, 533}},
  };
  for (const LateCase& c : cases) {
    // Guards the paired indexing in the loop below.
    ASSERT_EQ(c.arrivals.size(), c.shows.size()) << c.name;
    // Fresh pacer per case, so no schedule carries over.
    FramePacer pacer;
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      EXPECT_EQ(pacer.NextShowTime(c.arrivals[i]), c.shows[i]) << c.name << ", call " << i;
    }
  }
}

// At 144 Hz, for example, slot 1 is floor(6.94) = 6 and slot 2 is floor(13.9) = 13.
TEST(FramePacer, SlotsFollowTheRateItIsGiven) {
  // Slot n at floor(n * 1000 / hz) ms, worked out by hand.
  struct RateCase {
    int hz;
    std::vector<std::int64_t> slots;
  };
  const std::vector<RateCase> cases = {
      {60, {0, 16, 33, 50, 66, 83, 100}},
      {50, {0, 20, 40, 60, 80}},
      {75, {0, 13, 26, 40, 53, 66, 80}},  // 13.3, 26.7, 40, ...
      {144, {0, 6, 13, 20, 27, 34, 41, 48, 55, 62}},
      {30, {0, 33, 66, 100, 133}},
      {1, {0, 1000, 2000}},
      {1000, {0, 1, 2, 3, 4}},
  };
  for (const RateCase& c : cases) {
    FramePacer pacer(c.hz);
    for (std::size_t n = 0; n < c.slots.size(); ++n) {
      // Arriving just after the previous show, in time for this slot.
      const std::int64_t now = 7000 + (n == 0 ? 0 : c.slots[n - 1]);
      EXPECT_EQ(pacer.NextShowTime(now), 7000 + c.slots[n]) << c.hz << " Hz, show " << n;
    }
  }
}

// Each arrival equals the previous show, so every slot is hit on time. After hz shows, the
// schedule must sit at exactly 1000 ms; at 999 Hz that is floor(999 * 1000 / 999) = 1000.
TEST(FramePacer, EachSecondOfSlotsEndsOnTheSecond) {
  for (int hz : {60, 75, 144, 999}) {
    FramePacer pacer(hz);
    std::int64_t show = pacer.NextShowTime(0);
    std::vector<std::int64_t> whole_seconds;
    for (int n = 1; n <= 3 * hz; ++n) {
      show = pacer.NextShowTime(show);
      if (n % hz == 0) whole_seconds.push_back(show);
    }
    EXPECT_EQ(whole_seconds, (std::vector<std::int64_t>{1000, 2000, 3000})) << hz << " Hz";
  }
}

// Setting the current rate leaves the slots alone. A different rate shows at once and counts from
// that show: 34, then 34 + 1000 / 50 = 54.
TEST(FramePacer, ANewRateStartsANewScheduleAndTheSameRateKeepsIt) {
  FramePacer pacer(60);
  EXPECT_EQ(pacer.NextShowTime(0), 0);
  EXPECT_EQ(pacer.NextShowTime(1), 16);
  pacer.SetRate(60);
  EXPECT_EQ(pacer.NextShowTime(17), 33) << "same rate: same schedule";
  pacer.SetRate(50);
  EXPECT_EQ(pacer.NextShowTime(34), 34) << "new rate: shown at once, a new schedule from here";
  EXPECT_EQ(pacer.NextShowTime(35), 54);
  EXPECT_EQ(pacer.Rate(), 50);
}

// The milliseconds, from the start of the virtual clock, at which `shows`
// frames shown one after another on a display opened at hz are presented.
std::vector<std::int64_t> ShowTimesMs(int hz, int shows) {
  HeadlessBackend backend(kStartMs);
  std::vector<std::int64_t> shown;
  // Records each present's virtual time relative to the boot reading.
  backend.on_present = [&](std::int64_t, const platform::Canvas&) {
    shown.push_back(backend.NowMillis() - kStartMs);
    return true;
  };
  Platform p(backend);
  // The refresh rate given here, its last argument, sets the pacing for ShowFrame.
  p.OpenDisplay(64, 48, 0, hz);
  for (int i = 0; i < shows; ++i) p.ShowFrame();
  return shown;
}

TEST(ShowFrame, PacesAtTheRefreshRateTheDisplayWasOpenedWith) {
  // Same slots as the 75 Hz row of the FramePacer rate table.
  EXPECT_EQ(ShowTimesMs(75, 7), (std::vector<std::int64_t>{0, 13, 26, 40, 53, 66, 80}));
}

TEST(ShowFrame, RefreshRatesThatCannotBePacedAreRefused) {
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // int.
  for (int hz : {0, -60, 1001, -2147483647 - 1}) {
    HeadlessBackend backend(kStartMs);
    Platform p(backend);
    try {
      p.OpenDisplay(64, 48, 0, hz);
      ADD_FAILURE() << hz << " Hz was accepted";
    } catch (const platform::StartupError& error) {
      EXPECT_EQ(error.message, "cannot pace frames at a refresh rate of " + std::to_string(hz) +
                                   " (it must be from 1 to 1000)");
    }
    // A refused rate must leave the display unopened.
    EXPECT_EQ(backend.DisplayOpenCount(), 0) << hz;
  }
}

// Sixty-one shows, so the last one lands exactly one second after the first.
TEST(ShowFrame, PresentsOnTheScheduleOfTheVirtualClock) {
  const std::vector<std::int64_t> shown = ShowTimesMs(60, 61);
  ASSERT_EQ(shown.size(), 61u);
  for (std::size_t n = 0; n < shown.size(); ++n) EXPECT_EQ(shown[n], OnTimeSlot(static_cast<std::int64_t>(n))) << n;
  EXPECT_EQ(shown[3] - shown[0], 50);
  EXPECT_EQ(shown[60] - shown[0], 1000);
}

// No display is opened, yet the slots are 60 Hz ones.
TEST(ShowFrame, LateShowPresentsAtOnceAndRestartsFromThere) {
  HeadlessBackend backend(kStartMs);
  std::vector<std::int64_t> shown;
  backend.on_present = [&](std::int64_t, const platform::Canvas&) {
    shown.push_back(backend.NowMillis() - kStartMs);
    return true;
  };
  Platform p(backend);
  p.ShowFrame();  // 0
  p.ShowFrame();  // 16
  p.Pause(40);    // now 56, past the slot at 33
  p.ShowFrame();  // at once
  p.ShowFrame();
  p.ShowFrame();
  p.ShowFrame();
  // 56 is past the slot at 33, so that show is at once; then 56 + 16 = 72, 56 + 33 = 89 and 56 +
  // 50 = 106.
  EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 16, 56, 72, 89, 106}));
}

// A 10 ms pause after each show ends before the next slot, so ShowFrame waits out the remainder
// and the slots stay unmoved.
TEST(ShowFrame, WorkBetweenShowsDoesNotStretchTheSchedule) {
  HeadlessBackend backend(kStartMs);
  std::vector<std::int64_t> shown;
  backend.on_present = [&](std::int64_t, const platform::Canvas&) {
    shown.push_back(backend.NowMillis() - kStartMs);
    return true;
  };
  Platform p(backend);
  for (int i = 0; i < 7; ++i) {
    p.ShowFrame();
    p.Pause(10);  // a frame's work that fits in its slot
  }
  EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 16, 33, 50, 66, 83, 100}));
}

// Each deadline is the first microsecond at which the tick count reaches n: one microsecond
// earlier it still reads n - 1. Six hundred ticks land exactly ten seconds after the start.
TEST(TickTimer, WaitSleepsToTheFirstMicrosecondOfTheNextTick) {
  constexpr std::int64_t kStartUs = 123'456;
  TickTimer timer(60.0, kStartUs);
  std::int64_t now = kStartUs;
  for (std::int64_t n = 1; n <= 600; ++n) {
    const std::int64_t deadline = timer.WaitDeadline(now);
    EXPECT_EQ(timer.TicksAt(deadline), n) << n;
    EXPECT_EQ(timer.TicksAt(deadline - 1), n - 1) << n;
    EXPECT_EQ(timer.Acknowledge(deadline), n);
    now = deadline;
  }
  EXPECT_EQ(now - kStartUs, 10'000'000);  // 600 ticks of 60 Hz
}

// Gaps are paused in milliseconds; return times and counts are measured from the timer's creation.
struct TimerCase {
  std::string name;
  std::vector<int> gaps_ms;                  // time spent before each wait
  std::vector<std::int64_t> returns_us;      // when each wait returns, from the timer's start
  std::vector<std::int64_t> counts;          // ticks it reports
};

// At 60 Hz the ticks fall at 16667, 33334 and 50000 µs. In "a long gap", the clock reaches 116667
// µs after the first wait, where seven ticks have passed, so the wait returns at once with 7.
// Counts are totals since creation, not ticks since the last wait.
TEST(WaitTimer, ReturnsOnceTheTimerTickedSinceThePreviousWait) {
  const std::vector<TimerCase> cases = {
      {"back to back waits sleep a tick each", {0, 0, 0}, {16'667, 33'334, 50'000}, {1, 2, 3}},
      {"short work within the tick", {5, 5, 5}, {16'667, 33'334, 50'000}, {1, 2, 3}},
      {"a long gap returns at once, and only once", {0, 100, 0, 0}, {16'667, 116'667, 133'334, 150'000}, {1, 7, 8, 9}},
      {"a tick that passed before the first wait", {20, 0}, {20'000, 33'334}, {1, 2}},
      {"a gap that ends exactly on a tick", {0, 0, 0, 50}, {16'667, 33'334, 50'000, 100'000}, {1, 2, 3, 6}},
  };
  for (const TimerCase& c : cases) {
    HeadlessBackend backend(kStartMs);
    Platform p(backend);
    // Taken just before CreateTimer, which does not move the clock, so it matches the timer's
    // start.
    const std::int64_t start_us = backend.NowMicros();
    platform::TimerRef timer = p.CreateTimer(60.0);
    for (std::size_t i = 0; i < c.gaps_ms.size(); ++i) {
      p.Pause(c.gaps_ms[i]);
      const std::int64_t count = p.WaitTimer(*timer);
      EXPECT_EQ(backend.NowMicros() - start_us, c.returns_us[i]) << c.name << ", wait " << i;
      EXPECT_EQ(count, c.counts[i]) << c.name << ", wait " << i;
    }
  }
}

// NaN, the infinities, zero of either sign and rates outside [0.001, 1000000] are refused. The
// message spells the rate as in the `shown` column.
TEST(CreateTimer, RefusesRatesNoTimerCanKeep) {
  const struct {
    double hz;
    const char* shown;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {-60.0, "-60"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {1e-300, "1e-300"},
      {0.000999, "0.000999"},
      {1'000'001.0, "1000001"},
      {1e300, "1e+300"},
  };
  for (const auto& c : cases) {
    HeadlessBackend backend(kStartMs);
    Platform p(backend);
    try {
      p.CreateTimer(c.hz);
      ADD_FAILURE() << c.shown << " was accepted";
    } catch (const platform::StartupError& error) {
      EXPECT_EQ(error.message, std::string("cannot make a timer that ticks ") + c.shown +
                                   " times a second (the rate must be from 0.001 to 1000000)");
    }
  }
}

// At 0.001 Hz the first tick comes 1e9 µs, or 1000 s, after creation; at 1e6 Hz it comes after 1
// µs.
TEST(CreateTimer, TheSlowestAndFastestRatesTick) {
  const struct {
    double hz;
    std::int64_t first_tick_us;
  } cases[] = {{0.001, 1'000'000'000}, {1'000'000.0, 1}, {60.0, 16'667}};
  for (const auto& c : cases) {
    HeadlessBackend backend(kStartMs);
    // Set above the 1'000'000 ms that the slowest rate's first tick takes.
    backend.idle_limit_ms = 2'000'000;
    Platform p(backend);
    const std::int64_t start_us = backend.NowMicros();
    platform::TimerRef timer = p.CreateTimer(c.hz);
    EXPECT_EQ(p.WaitTimer(*timer), 1) << c.hz;
    EXPECT_EQ(backend.NowMicros() - start_us, c.first_tick_us) << c.hz;
  }
}

// The key goes down at 10 ms, before the first tick near 16.7 ms, so the wait must take it in.
TEST(WaitTimer, TakesInInputThatArrivedDuringTheWait) {
  HeadlessBackend backend(kStartMs);
  backend.KeyDownAt(kStartMs + 10, platform::vk::kSpace);
  Platform p(backend);
  platform::TimerRef timer = p.CreateTimer(60.0);
  p.WaitTimer(*timer);
  EXPECT_TRUE(p.keyboard().Held(platform::vk::kSpace));
}

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int32_t kMaxInt32 = 2'147'483'647;

TEST(Millis, StartsAtTheBootClockFoldedBelowTwoToTheThirty) {
  // Folded values worked out by hand: boot - k * (2^30 - 1) for the k that
  // brings it into [1, 2^30 - 1].
  struct Case {
    std::int64_t boot_ms;
    std::int32_t start;
  };
  const std::vector<Case> cases = {
      {1, 1},
      {1'000'000, 1'000'000},            // a machine up for a quarter of an hour reads its uptime
      {1'073'741'823, 1'073'741'823},    // 2^30 - 1, the largest start
      {1'073'741'824, 1},                // 2^30 folds to the smallest
      {0, 1'073'741'823},                // never 0, never negative
      {25 * kDayMs, 12'516'354},         // 2'160'000'000 - 2 * 1'073'741'823
      {30 * kDayMs, 444'516'354},        // 2'592'000'000 - 2'147'483'646
      {45 * kDayMs, 666'774'531},        // 3'888'000'000 - 3 * 1'073'741'823
      {49 * kDayMs, 1'012'374'531},      // 4'233'600'000 - 3'221'225'469
      {4'294'967'296, 4},                // 2^32: 4 * (2^30 - 1) + 4
  };
  for (const Case& c : cases) {
    HeadlessBackend backend(c.boot_ms);
    Platform p(backend);
    EXPECT_EQ(p.Millis(), c.start) << "boot at " << c.boot_ms << " ms";
  }
}

// A start below 2^30 plus twelve days (1'036'800'000 ms) stays under 2^31 - 1. For example,
// 1'073'741'823 + 1'036'800'000 = 2'110'541'823.
TEST(Millis, StaysPositiveForTwelveDaysFromAnyUptime) {
  for (std::int64_t days : {0, 1, 12, 25, 30, 45, 49, 50, 365}) {
    for (std::int64_t extra_ms : {0, 1, 1'073'741'822}) {
      const std::int64_t boot_ms = days * kDayMs + extra_ms;
      HeadlessBackend backend(boot_ms);
      Platform p(backend);
      const std::int32_t first = p.Millis();
      EXPECT_GE(first, 1) << boot_ms;
      EXPECT_LT(first, 1 << 30) << boot_ms;
      // The backend clock is in microseconds, hence the factor of 1000.
      backend.SetNowMicros((boot_ms + 12 * kDayMs) * 1000);
      EXPECT_GT(p.Millis(), 0) << "12 days after a boot at " << boot_ms;
      EXPECT_EQ(static_cast<std::int64_t>(p.Millis()) - first, 12 * kDayMs) << boot_ms;
    }
  }
}

// 999 µs into the first millisecond still reads the start; Millis counts only whole milliseconds.
TEST(Millis, CountsTheBackendsMillisecondsFromItsStart) {
  HeadlessBackend backend(25 * kDayMs);
  backend.SetNowMicros(25 * kDayMs * 1000 + 999);  // within the first millisecond
  Platform p(backend);
  EXPECT_EQ(p.Millis(), 12'516'354);
  backend.SetNowMicros(25 * kDayMs * 1000 + 1000);
  EXPECT_EQ(p.Millis(), 12'516'355);
  p.Pause(16);
  EXPECT_EQ(p.Millis(), 12'516'371);
}

// A boot at 1'000'000 ms starts Millis at 1'000'000 itself, so readings equal the backend's
// milliseconds, up to the 32-bit wrap.
TEST(Millis, WrapsPastTheLargestSignedValueAndCountsOn) {
  HeadlessBackend backend(1'000'000);
  Platform p(backend);
  backend.SetNowMicros((kMaxInt32 - 2) * std::int64_t{1000});  // the clock started at its boot value
  std::vector<std::int32_t> readings;
  for (int i = 0; i < 5; ++i) {
    readings.push_back(p.Millis());
    backend.SetNowMicros(backend.NowMicros() + 1000);
  }
  EXPECT_EQ(readings, (std::vector<std::int32_t>{kMaxInt32 - 2, kMaxInt32 - 1, kMaxInt32, -kMaxInt32 - 1, -kMaxInt32}));
  // Differences across the wrap still read as elapsed time in 32-bit arithmetic.
  EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(readings[4]) - static_cast<std::uint32_t>(readings[0])),
            4);
  // A whole 2^32 ms later it reads the same again.
  backend.SetNowMicros(backend.NowMicros() + 4'294'967'296LL * 1000);
  // The clock now sits at kMaxInt32 + 3 ms plus 2^32 ms, which wraps to -2^31 + 2, that is
  // -kMaxInt32 + 1.
  EXPECT_EQ(p.Millis(), -kMaxInt32 + 1);
}

TEST(Millis, DiffersWithTheBootClock) {
  HeadlessBackend one(1'000'000);
  HeadlessBackend other(7'654'321);
  HeadlessBackend weeks(40 * kDayMs);
  Platform p1(one);
  Platform p2(other);
  Platform p3(weeks);
  // The backends boot 7'654'321 - 1'000'000 ms apart, and both boot readings are below 2^30, so
  // they are not folded.
  EXPECT_EQ(p2.Millis() - p1.Millis(), 6'654'321);
  EXPECT_NE(p3.Millis(), p1.Millis());
  EXPECT_NE(p3.Millis(), p2.Millis());
}

// Starting mid-millisecond, the 437 µs fraction is kept, and Millis still advances by exactly
// `ms`.
TEST(Pause, AdvancesTheVirtualClockByExactlyThatMuch) {
  for (int ms : {0, 1, 16, 100, 5000}) {
    HeadlessBackend backend(kStartMs);
    backend.SetNowMicros(kStartMs * 1000 + 437);  // mid-millisecond
    Platform p(backend);
    const std::int32_t millis_before = p.Millis();
    p.Pause(ms);
    EXPECT_EQ(backend.NowMicros(), kStartMs * 1000 + 437 + ms * 1000) << ms;
    EXPECT_EQ(p.Millis() - millis_before, ms) << ms;
  }
}

// Pause(-50) must leave the clock where it was.
TEST(Pause, NegativeDurationDoesNotTurnTheClockBack) {
  HeadlessBackend backend(kStartMs);
  Platform p(backend);
  p.Pause(-50);
  EXPECT_EQ(backend.NowMillis(), kStartMs);
}

}  // namespace

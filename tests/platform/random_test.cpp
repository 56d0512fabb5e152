/*
 * Checks that platform::Random is deterministic. Equal seeds give equal NextU32, RandInt and
 * RandFloat streams, reseeding restarts the stream, and seed 12345 yields fixed numbers. RandInt
 * is checked with bounds in either order, over the whole int range and for rough uniformity.
 * RandFloat is checked for a half-open range that collapses to its bound when empty. The last test
 * ties Platform's SeedRandom, RandInt and RandFloat to the stream a standalone Random gives for
 * the same seed.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

using platform::Random;

// Collects `count` raw 32-bit draws in order; a count of zero or less gives an empty vector.
std::vector<std::uint32_t> Draws(Random& random, int count) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(random.NextU32());
  return out;
}

// Uses a fresh generator seeded once, so the draws depend on the seed alone.
std::vector<std::uint32_t> SeededDraws(std::int32_t seed, int count) {
  Random random;
  random.Seed(seed);
  return Draws(random, count);
}

TEST(Random, SameSeedGivesTheSameSequence) {
  // The seeds cover zero, small values of both signs and both int extremes.
  for (std::int32_t seed : {0, 1, -1, 12345, INT_MIN, INT_MAX}) {
    Random a;
    Random b;
    a.Seed(seed);
    b.Seed(seed);
    for (int i = 0; i < 200; ++i) {
      // Interleaving RandInt and RandFloat checks that both calls advance the two generators
      // alike.
      ASSERT_EQ(a.RandInt(-1000, 1000), b.RandInt(-1000, 1000)) << seed << " draw " << i;
      ASSERT_EQ(a.RandFloat(-1.0, 3.0), b.RandFloat(-1.0, 3.0)) << seed << " draw " << i;
    }
  }
}

TEST(Random, ReseedingStartsTheSequenceOver) {
  Random random;
  random.Seed(77);
  const std::vector<std::uint32_t> first = Draws(random, 10);
  // An extra draw between the two Seed calls shows that Seed resets state that draws have already
  // advanced.
  random.RandFloat(0.0, 1.0);
  random.Seed(77);
  EXPECT_EQ(Draws(random, 10), first);
}

TEST(Random, DifferentSeedsGiveDifferentSequences) {
  const std::vector<std::int32_t> seeds = {0, 1, 2, -1, 12345, 12346, INT_MIN, INT_MAX};
  std::set<std::vector<std::uint32_t>> sequences;
  // The set merges equal sequences, so its size equals the seed count only if all eight seeds give
  // distinct first eight draws.
  for (std::int32_t seed : seeds) sequences.insert(SeededDraws(seed, 8));
  EXPECT_EQ(sequences.size(), seeds.size());
}

TEST(Random, UnseededGeneratorsAgree) {
  Random a;
  Random b;
  // Default construction must start from one fixed state for two unseeded generators to match.
  EXPECT_EQ(Draws(a, 20), Draws(b, 20));
}

// Determinism guard: these numbers were taken from this implementation once.
// They pin the sequence across machines and standard libraries; a change here
// changes every seeded game.
TEST(Random, Seed12345GivesThePinnedSequence) {
  EXPECT_EQ(SeededDraws(12345, 5),
            (std::vector<std::uint32_t>{1411482639u, 3165192603u, 3360792183u, 2433038347u, 628889468u}));

  Random ints;
  ints.Seed(12345);
  std::vector<int> drawn;
  for (int i = 0; i < 8; ++i) drawn.push_back(ints.RandInt(1, 100));
  EXPECT_EQ(drawn, (std::vector<int>{33, 74, 79, 57, 15, 88, 57, 59}));

  Random floats;
  floats.Seed(12345);
  EXPECT_DOUBLE_EQ(floats.RandFloat(0.0, 1.0), 0.32863641334290672);
  EXPECT_DOUBLE_EQ(floats.RandFloat(0.0, 1.0), 0.78249540602032752);
  EXPECT_DOUBLE_EQ(floats.RandFloat(0.0, 1.0), 0.14642473965720237);
}

TEST(Random, RandIntStaysWithinBothBoundsInEitherOrderAndReachesThem) {
  struct Case {
    int a, b;
  };
  // The cases cover reversed bounds, negative ranges and single-value ranges where both bounds are
  // equal.
  const std::vector<Case> cases = {{1, 3}, {3, 1}, {-2, 2}, {2, -2}, {0, 1}, {5, 5}, {-7, -7}, {-10, -4}};
  for (const Case& c : cases) {
    Random random;
    random.Seed(2024);
    const int lo = std::min(c.a, c.b);
    const int hi = std::max(c.a, c.b);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      const int v = random.RandInt(c.a, c.b);
      ASSERT_GE(v, lo) << c.a << ".." << c.b;
      ASSERT_LE(v, hi) << c.a << ".." << c.b;
      seen.insert(v);
    }
    // With 2000 draws over at most 9 values, every value must appear, so both bounds are reached;
    // for example, -10..-4 must produce all 7 values.
    EXPECT_EQ(static_cast<int>(seen.size()), hi - lo + 1) << c.a << ".." << c.b;
  }
}

TEST(Random, RandIntOrderOfBoundsDoesNotChangeTheDraw) {
  Random forward;
  Random backward;
  forward.Seed(9);
  backward.Seed(9);
  // Swapped bounds must give the same value draw for draw, not merely the same range.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(forward.RandInt(1, 3), backward.RandInt(3, 1)) << i;
}

TEST(Random, RandIntHandlesTheWholeIntRange) {
  Random random;
  random.Seed(5);
  bool negative = false;
  bool positive = false;
  for (int i = 0; i < 200; ++i) {
    // Reversed extremes span 2^32 values, more than int can count; 200 draws must show both signs.
    const int v = random.RandInt(INT_MAX, INT_MIN);
    negative = negative || v < 0;
    positive = positive || v > 0;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
  EXPECT_EQ(random.RandInt(INT_MAX, INT_MAX), INT_MAX);
  EXPECT_EQ(random.RandInt(INT_MIN, INT_MIN), INT_MIN);
}

TEST(Random, RandIntIsRoughlyUniform) {
  Random random;
  random.Seed(31337);
  int counts[4] = {};
  constexpr int kDraws = 40000;
  // Subtracting 1 maps the draw from 1..4 to the array index 0..3.
  for (int i = 0; i < kDraws; ++i) ++counts[random.RandInt(1, 4) - 1];
  for (int count : counts) {
    // Each bucket expects 10000, and the window of 600 allows 6% either side.
    EXPECT_GT(count, kDraws / 4 - 600);
    EXPECT_LT(count, kDraws / 4 + 600);
  }
}

TEST(Random, RandFloatStaysInTheHalfOpenRangeAndSpansIt) {
  struct Case {
    double a, b;
  };
  const std::vector<Case> cases = {{0.0, 1.0}, {-5.0, 5.0}, {-3.0, -1.0}, {2.0, 10.0}, {-0.5, 0.25}, {0.0, 360.0}};
  for (const Case& c : cases) {
    Random random;
    random.Seed(4242);
    // Low starts at the top end and high at the bottom end, so the first draw replaces both.
    double low = c.b;
    double high = c.a;
    for (int i = 0; i < 5000; ++i) {
      const double v = random.RandFloat(c.a, c.b);
      ASSERT_GE(v, c.a) << c.a << ".." << c.b;
      ASSERT_LT(v, c.b) << c.a << ".." << c.b;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    const double span = c.b - c.a;
    // Both ends must be approached within 1% of the span; for 0..360, the extremes must lie within
    // 3.6 of 0 and of 360.
    EXPECT_LT(low - c.a, span * 0.01) << c.a << ".." << c.b;
    EXPECT_LT(c.b - high, span * 0.01) << c.a << ".." << c.b;
  }
}

TEST(Random, RandFloatOfAnEmptyRangeIsItsBound) {
  Random random;
  random.Seed(1);
  // When both bounds are equal the half-open range is empty, and the bound itself comes back,
  // compared exactly.
  EXPECT_EQ(random.RandFloat(2.5, 2.5), 2.5);
  EXPECT_EQ(random.RandFloat(-4.0, -4.0), -4.0);
}

TEST(Random, PlatformDrawsFromTheSameGenerator) {
  platform::HeadlessBackend backend;
  // The Platform runs over a headless backend, so no window is needed.
  platform::Platform p(backend);
  p.SeedRandom(12345);
  Random reference;
  reference.Seed(12345);
  for (int i = 0; i < 20; ++i) {
    // Interleaved int and float draws must match the reference one for one, so Platform adds no
    // draws of its own.
    ASSERT_EQ(p.RandInt(1, 100), reference.RandInt(1, 100)) << i;
    ASSERT_EQ(p.RandFloat(-1.0, 1.0), reference.RandFloat(-1.0, 1.0)) << i;
  }
}

}  // namespace

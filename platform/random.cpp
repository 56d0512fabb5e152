/*
 * Implements the PCG32 generator behind RandomSource and maps its raw 32-bit output onto integer
 * and floating ranges with its own arithmetic. Seeding, and construction without a seed, both
 * reset the state through the same two-step sequence.
 */
#include "random.h"

namespace platform {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kDefaultStream = 1442695040888963407ULL;
constexpr std::uint64_t kDefaultSeed = 0x853c49e6748fea9bULL;
}  // namespace

Random::Random() {
  state_ = 0;
  increment_ = kDefaultStream | 1u;
  NextU32();
  state_ += kDefaultSeed;
  NextU32();
}

void Random::Seed(std::int32_t seed) {
  state_ = 0;
  increment_ = kDefaultStream | 1u;
  NextU32();
  // Casting to uint32 first keeps a negative seed from sign-extending: -1 adds 2^32 - 1 to the
  // state.
  state_ += static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed));
  NextU32();
}

std::uint32_t Random::NextU32() {
  const std::uint64_t old = state_;
  // Advances the state but builds the output from the old one.
  state_ = old * kMultiplier + increment_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The & 31 keeps the shift below 32 when rot is 0, where shifting by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

double Random::NextUnit() {
  const std::uint64_t high = NextU32() >> 5;  // 27 bits
  const std::uint64_t low = NextU32() >> 6;   // 26 bits
  return static_cast<double>((high << 26) | low) * (1.0 / 9007199254740992.0);
}

int Random::RandInt(int a, int b) {
  const std::int64_t lo = a < b ? a : b;
  const std::int64_t hi = a < b ? b : a;
  const std::int64_t span = hi - lo + 1;
  // Multiply-shift keeps every value equally likely to within 2^-32.
  const auto offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(NextU32()) * static_cast<std::uint64_t>(span)) >> 32);
  return static_cast<int>(lo + offset);
}

double Random::RandFloat(double a, double b) { return a + NextUnit() * (b - a); }

}  // namespace platform

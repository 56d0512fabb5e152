#pragma once
// Floats to whole numbers, as both games convert them: toward zero; and
// sums of 32-bit counters that wrap instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// Truncates toward zero. Out-of-range and NaN inputs would be undefined
// behaviour in a plain cast; the games never make them, but a stray one
// saturates (NaN gives 0) instead of crashing. A float passes exactly.
inline std::int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// a + b as the 32-bit values they are: past the largest value the sum wraps
// to the most negative one (two's complement), where a plain signed sum
// would be undefined. Counters that only ever grow, such as a score kept
// over a very long game, reach that edge in the end.
inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace platform

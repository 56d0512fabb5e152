#pragma once
// Floats to whole numbers, as both games convert them: toward zero.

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

}  // namespace platform

/*
 * Angle, box and HUD-text helpers shared by the ship, the enemies, the shots and the main program.
 */
#include <cmath>

#include "game.h"

namespace arena {

double AngleTo(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x2) - static_cast<double>(x1);
  const double dy = static_cast<double>(y2) - static_cast<double>(y1);
  // atan2 takes dx first, so a target straight below (dx 0, dy > 0) gives 0 and one to the right
  // gives 90.
  const double r = std::atan2(dx, dy) * 57.29577951308232;
  // Adding 360 before fmod lifts atan2's negative half into range, so -90 becomes 270.
  return std::fmod(r + 360.0, 360.0);
}

std::int32_t InsideBox(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) {
  // Corners may come in any order: (800, 600, 0, 0) tests the same box as (0, 0, 800, 600).
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return (x1 <= x && x <= x2 && y1 <= y && y <= y2) ? 1 : 0;
}

std::string ScoreLine(std::int32_t level, std::int32_t points) {
  return "Level: " + std::to_string(level) + ", Punkte: " + std::to_string(points);
}

}  // namespace arena

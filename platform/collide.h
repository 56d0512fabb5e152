#pragma once
// Pixel-exact overlap of two images, each placed as drawing places it.

#include <cmath>

#include "image.h"

namespace platform {

struct ImagePose {
  const Image* image = nullptr;
  int x = 0;  // the handle's whole-number screen position
  int y = 0;
  int frame = 0;
  float rotation_deg = 0.0f;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
};

// True when some screen pixel is covered by an opaque texel (alpha >= 128)
// of both images. Rejects on bounding boxes first; allocates nothing.
bool ImagesOverlap(const ImagePose& a, const ImagePose& b);

// Half the side of a square about the pose's handle that holds the picture
// at any rotation; not finite when there is nothing to measure (no image,
// no such frame). It does not depend on the rotation or the position.
double PoseReach(const ImagePose& pose);

// True when handles at (ax, ay) and (bx, by) lie farther apart along x or y
// than two poses of these reaches can touch: ImagesOverlap is then false.
// It is ImagesOverlap's own first test, so a caller that tests one pose
// against many can work the reaches out once and skip the far pairs.
inline bool OutOfReach(double reach_a, int ax, int ay, double reach_b, int bx, int by) {
  const double reach = reach_a + reach_b;
  if (!std::isfinite(reach)) return false;  // let the exact test decide
  return std::abs(static_cast<double>(ax) - bx) > reach || std::abs(static_cast<double>(ay) - by) > reach;
}

}  // namespace platform

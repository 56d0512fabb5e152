#pragma once
// Pixel-exact overlap of two images, each placed as drawing places it.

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

}  // namespace platform

#include "collide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "canvas.h"

namespace platform {

namespace {

// One pose made ready for the pixel walk: its inverse map and its frame's
// pixels. Solidity is read from the alpha bytes themselves: a table of its
// own cost a byte a texel for every image, most of which never collide,
// and the walk is no faster for it.
struct PlacedMask {
  InverseMap map;
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;

  bool OpaqueAt(double lx, double ly) const {
    const int i = std::min(static_cast<int>(lx), width - 1);
    const int j = std::min(static_cast<int>(ly), height - 1);
    return rgba[(static_cast<std::size_t>(j) * width + i) * 4 + 3] >= 128;
  }
};

bool Prepare(const ImagePose& pose, PlacedMask& placed) {
  if (pose.image == nullptr || pose.frame < 0 || pose.frame >= pose.image->FrameCount()) {
    return false;
  }
  const Image& image = *pose.image;
  const Frame& frame = image.frames[static_cast<std::size_t>(pose.frame)];
  const std::size_t texels = static_cast<std::size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0);
  if (texels == 0 || frame.rgba.size() / 4 < texels) {
    return false;
  }
  // Placed exactly as drawing places it, so what is seen touching collides.
  const Placement placement{static_cast<float>(pose.x), static_cast<float>(pose.y), image.handle_x, image.handle_y,
                            pose.rotation_deg, pose.scale_x, pose.scale_y};
  placed.map = InverseMap::For(placement, frame.width, frame.height);
  placed.rgba = frame.rgba.data();
  placed.width = frame.width;
  placed.height = frame.height;
  return !placed.map.degenerate;
}

bool RowOverlaps(const PlacedMask& a, const RowSpans& spans_a, const PlacedMask& b, const RowSpans& spans_b, int py,
                 int x0, int x1) {
  int first = x0, end = x1;
  spans_a.Narrow(py, first, end);
  if (first >= end) {
    return false;
  }
  spans_b.Narrow(py, first, end);
  if (first >= end) {
    return false;
  }
  const double ax = a.map.RowX(py), ay = a.map.RowY(py);
  const double bx = b.map.RowX(py), by = b.map.RowY(py);
  for (int px = first; px < end; ++px) {
    if (a.OpaqueAt(ax + px * a.map.ux, ay + px * a.map.uy) && b.OpaqueAt(bx + px * b.map.ux, by + px * b.map.uy)) {
      return true;
    }
  }
  return false;
}

// Half the side of a square around the handle that holds the picture at
// any rotation. At scale 1 it is the reach measured with the image; a
// scale stretches it by at most the larger factor, which bounds it without
// a square root. Needs no trigonometry, so far-apart pairs (most of them in
// a busy frame) are rejected before the inverse maps are built.
double ReachOf(const ImagePose& pose, const Frame& frame) {
  const Image& image = *pose.image;
  const int width = std::max(image.width, frame.width);
  const int height = std::max(image.height, frame.height);
  const double radius = image.reach.HoldsFor(image.handle_x, image.handle_y, width, height)
                            ? image.reach.radius
                            : ReachAroundHandle(image.handle_x, image.handle_y, width, height);
  if (pose.scale_x == 1.0f && pose.scale_y == 1.0f) {
    return radius;
  }
  const double stretch = std::max(std::abs(static_cast<double>(pose.scale_x)), std::abs(static_cast<double>(pose.scale_y)));
  return (radius - 1.0) * stretch + 1.0;
}

const Frame* FrameOf(const ImagePose& pose) {
  if (pose.image == nullptr || pose.frame < 0 || pose.frame >= pose.image->FrameCount()) {
    return nullptr;
  }
  return &pose.image->frames[static_cast<std::size_t>(pose.frame)];
}

// The reach of a pose that needs no working out: scale 1 and the stored
// reach holding for its handle and size. Negative when it must be worked
// out. Inlined into the rejection, which runs for every pair of a frame.
inline double StoredReach(const ImagePose& pose, const Frame& frame) {
  const Image& image = *pose.image;
  const HandleReach& reach = image.reach;
  const bool holds = pose.scale_x == 1.0f && pose.scale_y == 1.0f && frame.width <= image.width &&
                     frame.height <= image.height && reach.HoldsFor(image.handle_x, image.handle_y, image.width, image.height);
  return holds ? reach.radius : -1.0;
}

}  // namespace

double PoseReach(const ImagePose& pose) {
  const Frame* frame = FrameOf(pose);
  if (frame == nullptr) return std::numeric_limits<double>::quiet_NaN();
  const double reach = StoredReach(pose, *frame);
  return reach < 0.0 ? ReachOf(pose, *frame) : reach;
}

bool ImagesOverlap(const ImagePose& a, const ImagePose& b) {
  if (OutOfReach(PoseReach(a), a.x, a.y, PoseReach(b), b.x, b.y)) {
    return false;
  }
  PlacedMask first;
  PlacedMask second;
  if (!Prepare(a, first) || !Prepare(b, second)) {
    return false;
  }
  const int x0 = std::max(first.map.min_x, second.map.min_x);
  const int x1 = std::min(first.map.max_x, second.map.max_x);
  const int y0 = std::max(first.map.min_y, second.map.min_y);
  const int y1 = std::min(first.map.max_y, second.map.max_y);
  if (x0 >= x1 || y0 >= y1) {
    return false;
  }
  const RowSpans spans_first(first.map, first.width, first.height);
  const RowSpans spans_second(second.map, second.width, second.height);
  for (int py = y0; py < y1; ++py) {
    if (RowOverlaps(first, spans_first, second, spans_second, py, x0, x1)) {
      return true;
    }
  }
  return false;
}

}  // namespace platform

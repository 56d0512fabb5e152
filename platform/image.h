#pragma once
// Images: pixel maps decoded from PNG, whole or cut into equal frames.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pixel_memory.h"

namespace platform {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// One frame: straight (not premultiplied) RGBA, row-major, 4 bytes a pixel
// in the order r, g, b, a.
struct Frame {
  int width = 0;
  int height = 0;
  // Written whole by whoever sizes it: see PixelBytes.
  PixelBytes rgba;
  // One byte a row: 1 where every texel of the row has alpha >= 128, so
  // mask blending copies the row without looking at what it covers.
  std::vector<std::uint8_t> opaque_rows;
  // Premultiplied texels for filtered drawing between texel centres: four
  // 16-bit lanes (b, g, r, a) a texel, each channel times alpha in 1/128 of
  // a level, with a transparent texel all round so that any 2x2 quad a
  // sample can touch lies inside. Built by the first draw that needs it
  // (frames drawn only whole, nearest or from the sample cache never do);
  // derived data only, FinishFrame drops it.
  struct Premultiplied {
    int stride = 0;  // texels a row: width + 2
    std::vector<std::int16_t> lanes;
  };
  mutable std::shared_ptr<const Premultiplied> premultiplied;
  // The smallest box [x0, x1) x [y0, y1) outside which every texel is fully
  // transparent. Sprite-sheet cells are mostly empty; drawing only this box
  // (and a texel around it) gives the same pixels for a fraction of the work.
  int trim_x0 = 0, trim_y0 = 0, trim_x1 = 0, trim_y1 = 0;
  // Bilinear samples of a large frame for one fractional offset, kept by
  // the canvas for mask blending: a background scrolled by half pixels is
  // drawn at the same two offsets frame after frame, and sampling it anew
  // each time is most of a frame's cost. Rows are filled as draws reach
  // them, in storage never cleared, so rows out of view cost neither time
  // nor resident memory. Derived data only; FinishFrame drops it.
  struct SampleCache {
    std::uint32_t fx = 0, fy = 0;  // the weights, in 1/4096 of a texel
    int view_x0 = 0, view_y0 = 0, view_w = 0, view_h = 0;
    // (view_w + 1) x (view_h + 1) words in the form the blend writes:
    // straight ARGB, the top bit set where the sample is drawn. Only the
    // rows marked filled hold anything.
    std::unique_ptr<std::uint32_t[]> samples;
    std::size_t capacity = 0;  // words allocated
    std::vector<std::uint8_t> rows;  // per row: 0 not filled, 1 filled, 2 filled and every sample drawn
  };
  mutable std::shared_ptr<SampleCache> sample_cache;

  std::uint8_t Alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
};

// How far a picture reaches from its handle at scale 1: the farthest
// corner, plus a pixel. The overlap test rejects most pairs on it alone, so
// it is worked out once, when an image is made or its handle centred, and
// kept with the handle and size it holds for: a handle or size changed by
// hand no longer matches, and the test then works the reach out afresh.
struct HandleReach {
  float handle_x = std::numeric_limits<float>::quiet_NaN();
  float handle_y = std::numeric_limits<float>::quiet_NaN();
  int width = -1;
  int height = -1;
  double radius = 0.0;

  bool HoldsFor(float hx, float hy, int w, int h) const {
    return hx == handle_x && hy == handle_y && w == width && h == height;
  }
};

struct Image {
  int width = 0;   // of one frame
  int height = 0;  // of one frame
  float handle_x = 0.0f;
  float handle_y = 0.0f;
  bool filtered = true;  // bilinear sampling when drawn
  std::vector<Frame> frames;
  HandleReach reach;  // derived: see MeasureReach

  int FrameCount() const { return static_cast<int>(frames.size()); }
};

// The reach of a w x h picture around the handle (hx, hy).
double ReachAroundHandle(float hx, float hy, int w, int h);
// Works out image.reach for its current handle and size.
void MeasureReach(Image& image);

// Fills the derived tables (opaque rows, trim box) from rgba and drops
// those the canvas derives as it draws.
void FinishFrame(Frame& frame);

struct ImageLoadResult {
  bool ok = false;
  Image image;
  std::string error;  // "path: reason" when !ok
};

// Largest width or height a PNG may declare before we refuse it.
inline constexpr int kMaxImageSide = 8192;

// Decodes a PNG from memory. Images without an alpha channel get alpha 0
// on every pixel of mask_color and 255 elsewhere. `name` only labels errors.
ImageLoadResult DecodePng(const std::uint8_t* data, std::size_t size, Rgb mask_color, const std::string& name);
ImageLoadResult LoadPng(const std::string& path, Rgb mask_color);

// A picture read as a grid of cells of cell_w x cell_h, numbered from 0 in
// reading order; cells first .. first + count - 1 become frames 0 .. count - 1.
// A strip narrower or lower than a cell at the right or bottom edge is no cell.
struct FrameGrid {
  int cell_w = 0;
  int cell_h = 0;
  int first = 0;
  int count = 0;
};

// Decodes a PNG straight into the frames of a grid: the same frames as
// DecodePng followed by CutFrames, without the whole picture ever being held
// beside them (interlaced files aside, whose passes need the whole picture).
ImageLoadResult DecodePngFrames(const std::uint8_t* data, std::size_t size, Rgb mask_color, const FrameGrid& grid,
                                const std::string& name);
ImageLoadResult LoadPngFrames(const std::string& path, Rgb mask_color, const FrameGrid& grid);
// Cuts the decoded picture into cells of cell_w x cell_h in reading order
// and keeps cells first .. first + count - 1 as frames.
ImageLoadResult CutFrames(Image whole, int cell_w, int cell_h, int first, int count, const std::string& name);

void CenterHandle(Image& image);  // and measures its reach again

}  // namespace platform

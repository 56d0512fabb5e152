// The canvas held against the reference renderer, pixel for pixel, over
// sweeps of positions, turns and scales that reach every drawing path the
// canvas has. Every pixel of the canvas is checked, drawn or not.
//
// Tolerance, against the reference rounded to whole levels: none where
// nothing is rounded, one level for a texel shown as it is, and
// reference::kMixLevels (also one) for a filtered mix between texel
// centres (see reference::Outcome). Where the reference
// allows more than one outcome (a centre on an edge that inexact
// arithmetic may cross, a mask threshold within the allowance) the canvas
// must match one of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"
#include "reference/pictures.h"
#include "reference/reference_renderer.h"

namespace {

using platform::BlendMode;
using platform::Canvas;
using platform::Image;
namespace pictures = reference_pictures;

struct Tint {
  int r = 255, g = 255, b = 255;
};

struct Spot {
  float x, y;
  float rotation = 0.0f;
  float scale_x = 1.0f, scale_y = 1.0f;
};

using Spots = std::vector<Spot>;

// Every offset of a 1/16-pixel grid over the unit square from each base.
Spots Grid(std::initializer_list<std::pair<float, float>> bases, float rotation = 0.0f, float sx = 1.0f,
           float sy = 1.0f) {
  Spots spots;
  for (auto [bx, by] : bases) {
    for (int j = 0; j < 16; ++j) {
      for (int i = 0; i < 16; ++i) {
        spots.push_back(Spot{bx + static_cast<float>(i) / 16.0f, by + static_cast<float>(j) / 16.0f, rotation, sx, sy});
      }
    }
  }
  return spots;
}

// Whole-pixel positions in [x0, x1] x [y0, y1].
Spots Whole(int x0, int y0, int x1, int y1) {
  Spots spots;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) spots.push_back(Spot{static_cast<float>(x), static_cast<float>(y)});
  }
  return spots;
}

// Turns from 0 to 359 in steps; each turn at its own offset of the 1/16
// grid, so the turns and the offsets are swept together.
Spots Turns(std::initializer_list<std::pair<float, float>> bases, int step, float sx = 1.0f, float sy = 1.0f) {
  Spots spots;
  for (auto [bx, by] : bases) {
    for (int k = 0; k * step < 360; ++k) {
      const float fx = static_cast<float>((k * 7) % 16) / 16.0f;
      const float fy = static_cast<float>((k * 11) % 16) / 16.0f;
      spots.push_back(Spot{bx + fx, by + fy, static_cast<float>(k * step), sx, sy});
    }
  }
  return spots;
}

Spots Join(std::initializer_list<Spots> parts) {
  Spots all;
  for (const Spots& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

enum class Handle { TopLeft, Centre };

struct DrawCase {
  std::string name;
  std::function<Image()> picture;  // empty: draw `text` instead
  std::string text;
  Handle handle = Handle::TopLeft;
  BlendMode blend = BlendMode::Mask;
  Tint tint;
  int canvas_w = 0, canvas_h = 0;
  Spots spots;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// A noisy background, every channel over its whole range, so that blending
// mixes with something different at every pixel.
std::uint32_t BackgroundAt(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return 0xFF000000u | (h & 0xFFFFFFu);
}

reference::Colour ColourOf(std::uint32_t argb) {
  return reference::Colour{double((argb >> 16) & 255u), double((argb >> 8) & 255u), double(argb & 255u)};
}

int Level(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0))); }

bool Matches(std::uint32_t argb, const reference::Outcome& outcome) {
  if ((argb >> 24) != 255u) return false;
  const int got[3] = {int((argb >> 16) & 255u), int((argb >> 8) & 255u), int(argb & 255u)};
  const int want[3] = {Level(outcome.colour.r), Level(outcome.colour.g), Level(outcome.colour.b)};
  for (int c = 0; c < 3; ++c) {
    const int off = std::abs(got[c] - want[c]);
    if (off > outcome.tolerance + 1e-6) return false;  // a sum of real weights may miss 255 by an ulp
  }
  return true;
}

std::string Hex(std::uint32_t argb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", argb & 0xFFFFFFu);
  return text;
}

std::string Describe(const reference::Outcome& outcome) {
  char text[80];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f) within %.2f", outcome.colour.r, outcome.colour.g,
                outcome.colour.b, outcome.tolerance);
  return text;
}

struct Subject {
  reference::Picture picture;
  reference::Pose pose;  // without the spot
  reference::Style style;
  const Image* image = nullptr;
};

// Draws one spot on a fresh canvas and returns the mismatched pixels,
// described, up to `room` of them; `count` gets how many there were.
std::vector<std::string> CompareSpot(const DrawCase& c, const Subject& subject, const Spot& spot, int room,
                                     int& count) {
  Canvas canvas(c.canvas_w, c.canvas_h);
  for (int y = 0; y < c.canvas_h; ++y) {
    for (int x = 0; x < c.canvas_w; ++x) canvas.SetPixel(x, y, BackgroundAt(x, y));
  }
  canvas.SetBlendMode(c.blend);
  canvas.SetColor(c.tint.r, c.tint.g, c.tint.b);
  canvas.SetRotation(spot.rotation);
  canvas.SetScale(spot.scale_x, spot.scale_y);
  if (subject.image != nullptr) {
    canvas.DrawImage(*subject.image, spot.x, spot.y, 0);
  } else {
    canvas.DrawText(c.text, spot.x, spot.y);
  }

  reference::Pose pose = subject.pose;
  pose.x = spot.x;
  pose.y = spot.y;
  pose.rotation_deg = spot.rotation;
  pose.scale_x = spot.scale_x;
  pose.scale_y = spot.scale_y;
  const reference::ScreenBox box = reference::BoxOf(subject.picture, pose);
  std::vector<std::string> found;
  for (int y = 0; y < c.canvas_h; ++y) {
    for (int x = 0; x < c.canvas_w; ++x) {
      const std::uint32_t got = canvas.PixelAt(x, y);
      const reference::Colour below = ColourOf(BackgroundAt(x, y));
      const bool reachable = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
      const reference::Outcomes outcomes =
          reachable ? reference::PixelOutcomes(subject.picture, pose, subject.style, x, y, below)
                    : reference::Outcomes{reference::Outcome{below, 0}};
      if (std::any_of(outcomes.begin(), outcomes.end(), [&](const auto& o) { return Matches(got, o); })) continue;
      ++count;
      if (static_cast<int>(found.size()) < room) {
        // Built with a stream: GCC 12 at -O3 sees a false overlap in a long
        // chain of string concatenations (-Wrestrict).
        std::ostringstream line;
        line << "at (" << spot.x << ", " << spot.y << ") turned " << spot.rotation << " scaled " << spot.scale_x
             << "x" << spot.scale_y << ": pixel (" << x << ", " << y << ") is " << Hex(got) << ", reference";
        for (const auto& o : outcomes) line << " " << Describe(o);
        found.push_back(line.str());
      }
    }
  }
  return found;
}

class CanvasAgainstReference : public ::testing::TestWithParam<DrawCase> {};

TEST_P(CanvasAgainstReference, EveryPixelWithinTolerance) {
  const DrawCase& c = GetParam();
  Image image;
  Subject subject;
  subject.style.blend = c.blend == BlendMode::Alpha ? reference::Blend::Alpha : reference::Blend::Mask;
  subject.style.tint_r = c.tint.r;
  subject.style.tint_g = c.tint.g;
  subject.style.tint_b = c.tint.b;
  if (c.picture) {
    image = c.picture();
    if (c.handle == Handle::Centre) platform::CenterHandle(image);
    subject.image = &image;
    subject.picture = reference::Picture::FromFrame(image.frames[0]);
    subject.pose.handle_x = image.handle_x;
    subject.pose.handle_y = image.handle_y;
    subject.style.sampling = image.filtered ? reference::Sampling::Bilinear : reference::Sampling::Nearest;
  } else {
    subject.picture = reference::Picture::FromText(c.text);
    subject.style.sampling = reference::Sampling::Nearest;
  }
  int mismatched = 0;
  std::vector<std::string> first;
  for (const Spot& spot : c.spots) {
    const std::vector<std::string> more = CompareSpot(c, subject, spot, 8 - static_cast<int>(first.size()), mismatched);
    first.insert(first.end(), more.begin(), more.end());
  }
  std::string report;
  for (const std::string& line : first) report += "\n  " + line;
  EXPECT_EQ(mismatched, 0) << "pixels off the reference over " << c.spots.size() << " draws; the first:" << report;
}

std::function<Image()> Every(bool filtered) {
  return [filtered] { return pictures::EveryAlpha(filtered); };
}
std::function<Image()> Disc(bool filtered) {
  return [filtered] { return pictures::MarginedDisc(filtered); };
}
std::function<Image()> Large() {
  return [] { return pictures::Large(true); };
}

constexpr Tint kOrange{255, 128, 0};
constexpr Tint kTeal{30, 200, 90};

// Pictures of 16x16 placed by the top-left corner: cut by the top-left
// edges, inside, cut by the bottom-right edges of a 26x24 canvas.
const std::initializer_list<std::pair<float, float>> kCorners = {{-9.0f, -7.0f}, {5.0f, 4.0f}, {17.0f, 15.0f}};
// Centred pictures turned: in the middle of a 32x32 canvas, and past its
// bottom-left corner.
const std::initializer_list<std::pair<float, float>> kTurnBases = {{16.0f, 16.0f}, {3.0f, 29.0f}};

std::vector<DrawCase> Cases() {
  std::vector<DrawCase> cases;
  for (const BlendMode blend : {BlendMode::Mask, BlendMode::Alpha}) {
    const std::string mode = blend == BlendMode::Mask ? "Mask" : "Alpha";
    // Whole pixels take the aligned copy; so does nearest sampling anywhere.
    cases.push_back({"AlignedEveryAlpha" + mode, Every(true), "", Handle::TopLeft, blend, {}, 26, 24,
                     Whole(-17, -17, 27, 25)});
    cases.push_back({"AlignedNearestEveryAlpha" + mode, Every(false), "", Handle::TopLeft, blend, {}, 26, 24,
                     Grid(kCorners)});
    // Unturned at fractional offsets: one set of weights for the whole draw.
    cases.push_back({"ShiftedEveryAlpha" + mode, Every(true), "", Handle::TopLeft, blend, {}, 26, 24, Grid(kCorners)});
    cases.push_back({"ShiftedTrimmedDisc" + mode, Disc(true), "", Handle::TopLeft, blend, {}, 30, 28,
                     Grid({{-12.0f, -9.0f}, {4.0f, 4.0f}, {18.0f, 17.0f}})});
    // A large frame: samples kept per offset. Its bottom-right corner shows,
    // its top and left are cut by the canvas.
    cases.push_back({"CachedLarge" + mode, Large(), "", Handle::TopLeft, blend, {}, 40, 36,
                     Grid({{-240.0f, -236.0f}})});
    // Turned and scaled: the general path.
    cases.push_back({"TurnedEveryAlpha" + mode, Every(true), "", Handle::Centre, blend, {}, 32, 32,
                     Join({Turns(kTurnBases, 1), Grid({{16.0f, 16.0f}}, 37.0f)})});
    cases.push_back({"TurnedNearestEveryAlpha" + mode, Every(false), "", Handle::Centre, blend, {}, 32, 32,
                     Turns(kTurnBases, 1)});
    cases.push_back({"TurnedTrimmedDisc" + mode, Disc(true), "", Handle::Centre, blend, {}, 36, 36,
                     Turns({{18.0f, 18.0f}, {2.0f, 34.0f}}, 1)});
    cases.push_back({"ScaledHalf" + mode, Every(true), "", Handle::Centre, blend, {}, 24, 24,
                     Join({Grid({{12.0f, 12.0f}}, 0.0f, 0.5f, 0.5f), Turns({{12.0f, 12.0f}}, 7, 0.5f, 0.5f)})});
    cases.push_back({"ScaledDouble" + mode, Every(true), "", Handle::Centre, blend, {}, 48, 48,
                     Join({Grid({{24.0f, 24.0f}, {2.0f, 44.0f}}, 0.0f, 2.0f, 2.0f),
                           Turns({{24.0f, 24.0f}}, 7, 2.0f, 2.0f)})});
    cases.push_back({"ScaledOneByThree" + mode, Every(true), "", Handle::Centre, blend, {}, 60, 60,
                     Join({Grid({{30.0f, 30.0f}}, 0.0f, 1.0f, 3.0f), Turns({{30.0f, 30.0f}}, 7, 1.0f, 3.0f)})});
    cases.push_back({"ScaledNearestOneByThree" + mode, Every(false), "", Handle::Centre, blend, {}, 60, 60,
                     Join({Grid({{30.0f, 30.0f}}, 0.0f, 1.0f, 3.0f), Turns({{30.0f, 30.0f}}, 7, 1.0f, 3.0f)})});
    // The drawing colour multiplies on every path.
    cases.push_back({"TintedAligned" + mode, Every(true), "", Handle::TopLeft, blend, kOrange, 26, 24,
                     Whole(-3, -3, 12, 10)});
    cases.push_back({"TintedShifted" + mode, Every(true), "", Handle::TopLeft, blend, kTeal, 26, 24, Grid(kCorners)});
    cases.push_back({"TintedCached" + mode, Large(), "", Handle::TopLeft, blend, kOrange, 40, 36,
                     Grid({{-100.0f, -120.0f}})});
    cases.push_back({"TintedTurned" + mode, Every(true), "", Handle::Centre, blend, kTeal, 32, 32,
                     Turns(kTurnBases, 3)});
    cases.push_back({"TintedScaled" + mode, Disc(true), "", Handle::Centre, blend, kOrange, 64, 64,
                     Turns({{32.0f, 32.0f}}, 5, 1.0f, 3.0f)});
    // Text: its own unturned shortcut, and turned like a picture.
    cases.push_back({"Text" + mode, {}, "Ag#%q_~", Handle::TopLeft, blend, {}, 64, 24,
                     Join({Grid({{-3.0f, -2.0f}, {12.0f, 10.0f}}), Turns({{20.0f, 10.0f}}, 5)})});
    cases.push_back({"TextOneByThree" + mode, {}, "S0:-9", Handle::TopLeft, blend, kTeal, 48, 56,
                     Join({Grid({{-2.0f, -3.0f}, {10.0f, 12.0f}}, 0.0f, 1.0f, 3.0f),
                           Turns({{24.0f, 20.0f}}, 5, 1.0f, 3.0f)})});
  }
  // Unturned text shares work between its glyphs; these catch a glyph that
  // takes its neighbour's rounding. A long line at 1x3 cut by every edge;
  // steps of no whole pixels, mirrored too; glyphs about 64 pixels wide on
  // either side of the widest kept as one mask a row ("_" alone lights the
  // last column).
  cases.push_back({"TextLongOneByThreeCut", {}, "SCORE: 90 LIVES", Handle::TopLeft, BlendMode::Mask, kOrange, 120, 52,
                   Grid({{-5.0f, -7.0f}, {6.0f, 8.0f}}, 0.0f, 1.0f, 3.0f)});
  cases.push_back({"TextFractionalSteps", {}, "W1m@", Handle::TopLeft, BlendMode::Mask, kTeal, 48, 28,
                   Join({Grid({{2.0f, 1.0f}}, 0.0f, 1.3f, 0.7f), Grid({{40.0f, 27.0f}}, 0.0f, -1.3f, -1.7f),
                         Grid({{-1.0f, -2.0f}}, 0.0f, 0.45f, 1.9f)})});
  cases.push_back({"TextWideGlyphs", {}, "_Ab_", Handle::TopLeft, BlendMode::Mask, {}, 200, 20,
                   Join({Grid({{-3.0f, 2.0f}}, 0.0f, 9.0f, 1.0f), Grid({{1.0f, 2.0f}}, 0.0f, 7.9f, 1.0f),
                         Grid({{-2.0f, 1.0f}}, 0.0f, 8.03f, 1.0f)})});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, CanvasAgainstReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DrawCase>& case_info) { return case_info.param.name; });

}  // namespace

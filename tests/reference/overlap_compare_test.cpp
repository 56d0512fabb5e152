// The pixel-exact overlap test held against the reference's coverage: two
// placed pictures touch when some pixel centre lands on an opaque texel
// (nearest, alpha >= 128) of both, so what the eye sees touching is what
// the game counts as touching. Where the reference leaves a pixel to
// rounding (a centre on a texel edge under inexact arithmetic) either
// answer is right.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/collide.h"
#include "platform/image.h"
#include "reference/pictures.h"
#include "reference/reference_renderer.h"

namespace {

using platform::Image;
namespace pictures = reference_pictures;

struct Scale {
  float x, y;
};

struct OverlapCase {
  std::string name;
  std::function<Image()> first;
  std::function<Image()> second;
  std::vector<float> rotations;  // tried for both pictures, every pair
  std::vector<Scale> scales;     // the same scale for both
  int reach;                     // second placed at offsets in [-reach, reach] of the first
  int step;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

reference::Pose PoseOf(const Image& image, const platform::ImagePose& pose) {
  reference::Pose placed;
  placed.x = pose.x;
  placed.y = pose.y;
  placed.handle_x = image.handle_x;
  placed.handle_y = image.handle_y;
  placed.rotation_deg = pose.rotation_deg;
  placed.scale_x = pose.scale_x;
  placed.scale_y = pose.scale_y;
  return placed;
}

class OverlapAgainstReference : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapAgainstReference, TouchingExactlyWhenTheCoverageMeets) {
  const OverlapCase& c = GetParam();
  Image first = c.first();
  Image second = c.second();
  platform::CenterHandle(first);
  platform::CenterHandle(second);
  const reference::Picture first_texels = reference::Picture::FromFrame(first.frames[0]);
  const reference::Picture second_texels = reference::Picture::FromFrame(second.frames[0]);
  int touching = 0;
  int apart = 0;
  int wrong = 0;
  std::string report;
  for (const Scale scale : c.scales) {
    for (const float turn_a : c.rotations) {
      for (const float turn_b : c.rotations) {
        for (int dy = -c.reach; dy <= c.reach; dy += c.step) {
          for (int dx = -c.reach; dx <= c.reach; dx += c.step) {
            const platform::ImagePose a{&first, 50, 40, 0, turn_a, scale.x, scale.y};
            const platform::ImagePose b{&second, 50 + dx, 40 + dy, 0, turn_b, scale.x, scale.y};
            const reference::Cover expected =
                reference::ReferenceOverlap(first_texels, PoseOf(first, a), second_texels, PoseOf(second, b));
            const bool got = platform::ImagesOverlap(a, b);
            if (expected == reference::Cover::Either) continue;
            const bool want = expected == reference::Cover::Opaque;
            (want ? touching : apart) += 1;
            if (got == want) continue;
            if (++wrong <= 8) {
              report += "\n  second at (" + std::to_string(dx) + ", " + std::to_string(dy) +
                        ") from the first, turned " +
                        std::to_string(turn_a) + " and " + std::to_string(turn_b) + ", scaled " +
                        std::to_string(scale.x) + "x" + std::to_string(scale.y) + ": overlap says " +
                        (got ? "touching" : "apart");
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "verdicts against the reference's coverage; the first:" << report;
  // A sweep that never touches, or never misses, tells nothing.
  EXPECT_GT(touching, 0);
  EXPECT_GT(apart, 0);
}

std::function<Image()> Disc() {
  return [] { return pictures::MarginedDisc(true); };
}
std::function<Image()> Every() {
  return [] { return pictures::EveryAlpha(true); };
}
// A bar one texel high: the thinnest thing a shot can be.
std::function<Image()> Bar() {
  return [] {
    return pictures::Make(9, 3, true, [](int, int j) { return pictures::Rgba{255, 255, 255, j == 1 ? 255 : 0}; });
  };
}

// A caller that rules pairs out by their reaches before the pixel test
// (the game walking every shot past an enemy) must never rule out a pair
// whose coverage meets, whatever the turn or scale; and the reaches must
// rule out the far pairs, or they save nothing.
TEST(OutOfReach, NeverRulesOutAPairWhoseCoverageMeets) {
  Image disc = pictures::MarginedDisc(true);
  Image bar = Bar()();
  platform::CenterHandle(disc);
  platform::CenterHandle(bar);
  const reference::Picture disc_texels = reference::Picture::FromFrame(disc.frames[0]);
  const reference::Picture bar_texels = reference::Picture::FromFrame(bar.frames[0]);
  int touching = 0;
  int ruled_out = 0;
  int wrong = 0;
  for (const Scale scale : {Scale{1.0f, 1.0f}, Scale{0.5f, 0.5f}, Scale{2.0f, 3.0f}, Scale{-1.5f, 1.0f}}) {
    for (const float turn : {0.0f, 45.0f, 90.0f, 137.0f, 300.5f}) {
      for (int dy = -40; dy <= 40; ++dy) {
        for (int dx = -40; dx <= 40; dx += 2) {
          const platform::ImagePose a{&disc, 50, 40, 0, turn, scale.x, scale.y};
          const platform::ImagePose b{&bar, 50 + dx, 40 + dy, 0, 360.0f - turn, 1.0f, 1.0f};
          const bool far = platform::OutOfReach(platform::PoseReach(a), a.x, a.y, platform::PoseReach(b), b.x, b.y);
          ruled_out += far ? 1 : 0;
          if (reference::ReferenceOverlap(disc_texels, PoseOf(disc, a), bar_texels, PoseOf(bar, b)) !=
              reference::Cover::Opaque) {
            continue;
          }
          ++touching;
          wrong += far ? 1 : 0;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "touching pairs ruled out by their reaches";
  EXPECT_GT(touching, 0);
  EXPECT_GT(ruled_out, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, OverlapAgainstReference,
    ::testing::Values(
        OverlapCase{"DiscsUnturned", Disc(), Disc(), {0.0f}, {{1.0f, 1.0f}}, 24, 1},
        OverlapCase{"DiscsTurned", Disc(), Disc(), {0.0f, 33.0f, 90.0f, 181.5f, 270.0f, 317.0f}, {{1.0f, 1.0f}}, 24, 2},
        OverlapCase{"DiscsScaled", Disc(), Disc(), {0.0f, 45.0f, 200.0f},
                    {{0.5f, 0.5f}, {2.0f, 2.0f}, {1.0f, 3.0f}}, 48, 3},
        OverlapCase{"EveryAlphaThreshold", Every(), Every(), {0.0f, 12.0f, 90.0f, 235.0f}, {{1.0f, 1.0f}, {2.0f, 2.0f}},
                    20, 1},
        OverlapCase{"BarAgainstDisc", Bar(), Disc(), {0.0f, 1.0f, 44.5f, 90.0f, 123.0f, 359.0f},
                    {{1.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 3.0f}}, 20, 1}),
    [](const ::testing::TestParamInfo<OverlapCase>& case_info) { return case_info.param.name; });

}  // namespace

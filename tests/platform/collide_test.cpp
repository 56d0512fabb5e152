#include "platform/collide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {
namespace {

// A one-frame, unfiltered picture from rows of '#' (alpha 255) and '.'
// (alpha 0), with its handle at the centre.
Image Shape(const std::vector<std::string>& rows) {
  Image image;
  image.width = static_cast<int>(rows[0].size());
  image.height = static_cast<int>(rows.size());
  image.filtered = false;
  image.handle_x = image.width / 2.0f;
  image.handle_y = image.height / 2.0f;
  Frame frame;
  frame.width = image.width;
  frame.height = image.height;
  for (const std::string& row : rows) {
    for (char texel : row) {
      const std::uint8_t alpha = texel == '#' ? 255 : 0;
      frame.rgba.insert(frame.rgba.end(), {255, 255, 255, alpha});
    }
  }
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

Image MakeDot(std::uint8_t alpha) {
  Image image;
  image.width = image.height = 1;
  Frame frame;
  frame.width = frame.height = 1;
  frame.rgba = {255, 255, 255, alpha};
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

// The case tables keep pointers to their images, so the images live on.
const Image& Dot(std::uint8_t alpha) {
  static const Image clear = MakeDot(127);
  static const Image half = MakeDot(128);
  static const Image opaque = MakeDot(255);
  return alpha == 127 ? clear : alpha == 128 ? half : opaque;
}

const Image& Square() {
  static const Image square = Shape({"####", "####", "####", "####"});
  return square;
}

const Image& Bar() {
  static const Image bar = Shape({"######", "######"});
  return bar;
}

struct OverlapCase {
  const char* name;
  ImagePose a;
  ImagePose b;
  bool expected;
};

ImagePose Pose(const Image& image, int x, int y, float rotation = 0, float sx = 1, float sy = 1) {
  return ImagePose{&image, x, y, 0, rotation, sx, sy};
}

class Overlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlap, CommonOpaquePixelDecides) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(ImagesOverlap(c.a, c.b), c.expected);
  EXPECT_EQ(ImagesOverlap(c.b, c.a), c.expected) << "order must not matter";
}

INSTANTIATE_TEST_SUITE_P(
    Collide, Overlap,
    ::testing::Values(
        // Squares cover x - 2 .. x + 1.
        OverlapCase{"SquaresShareAColumn", Pose(Square(), 10, 10), Pose(Square(), 13, 10), true},
        OverlapCase{"SquaresSideBySide", Pose(Square(), 10, 10), Pose(Square(), 14, 10), false},
        OverlapCase{"SquaresOnePixelApart", Pose(Square(), 10, 10), Pose(Square(), 15, 10), false},
        OverlapCase{"SquaresShareACorner", Pose(Square(), 10, 10), Pose(Square(), 13, 13), true},
        OverlapCase{"FarApart", Pose(Square(), 10, 10), Pose(Square(), 500, -300), false},
        // A bar turned a quarter stands in columns x - 1 .. x, rows y - 3 .. y + 2.
        OverlapCase{"StandingBarMeetsLyingBar", Pose(Bar(), 10, 10, 90), Pose(Bar(), 13, 10), true},
        OverlapCase{"StandingBarBesideLyingBar", Pose(Bar(), 10, 10, 90), Pose(Bar(), 14, 10), false},
        OverlapCase{"StandingBarOnLyingBar", Pose(Bar(), 10, 10, 90), Pose(Bar(), 10, 13), true},
        OverlapCase{"StandingBarAboveLyingBar", Pose(Bar(), 10, 10, 90), Pose(Bar(), 10, 14), false},
        OverlapCase{"LyingBarsStacked", Pose(Bar(), 10, 10), Pose(Bar(), 10, 12), false},
        // Turned by 45 degrees a square becomes a diamond: pixel centres with
        // |dx| + |dy| <= 2 around the handle.
        OverlapCase{"DiamondsTipToTip", Pose(Square(), 10, 10, 45), Pose(Square(), 13, 10, 45), true},
        OverlapCase{"DiamondsApart", Pose(Square(), 10, 10, 45), Pose(Square(), 14, 10, 45), false},
        OverlapCase{"DiamondsEdgeToEdge", Pose(Square(), 10, 10, 45), Pose(Square(), 12, 12, 45), true},
        OverlapCase{"DiamondsDiagonallyApart", Pose(Square(), 10, 10, 45), Pose(Square(), 13, 13, 45), false},
        // The unturned squares would share pixel (11, 11) here.
        OverlapCase{"DiamondMissesSquareCorner", Pose(Square(), 10, 10, 45), Pose(Square(), 13, 13), false},
        OverlapCase{"AlphaBelowHalfIsClear", Pose(Dot(127), 5, 5), Pose(Dot(255), 5, 5), false},
        OverlapCase{"AlphaHalfIsOpaque", Pose(Dot(128), 5, 5), Pose(Dot(255), 5, 5), true},
        // Scaled 2x about the handle the square covers x - 4 .. x + 3.
        OverlapCase{"ScaledReaches", Pose(Square(), 10, 10, 0, 2, 2), Pose(Dot(255), 13, 10), true},
        OverlapCase{"ScaledStopsShort", Pose(Square(), 10, 10, 0, 2, 2), Pose(Dot(255), 14, 10), false},
        OverlapCase{"ZeroScaleCoversNothing", Pose(Square(), 10, 10, 0, 0, 1), Pose(Square(), 10, 10), false},
        OverlapCase{"NoImage", ImagePose{}, Pose(Square(), 10, 10), false},
        OverlapCase{"FrameOutOfRange", ImagePose{&Square(), 10, 10, 1}, Pose(Square(), 10, 10), false}),
    [](const auto& test) { return std::string(test.param.name); });

// Reaches by hand: the centred 4x4 square's farthest corner is sqrt(8)
// away, the 1x1 dot's (handle at its top-left corner) sqrt(2); a pixel
// more each makes 3.83 + 2.41 = 6.24. At 10x the square's is
// 2.83 * 10 + 1 = 29.28, 31.70 with the dot's. Far along either axis is far.
TEST(OutOfReach, FartherAlongXOrYThanBothReaches) {
  struct Case {
    const char* name;
    ImagePose square;
    int dot_x, dot_y;
    bool far;
  };
  const Case cases[] = {
      {"six to the right", Pose(Square(), 10, 10), 16, 10, false},
      {"seven to the right", Pose(Square(), 10, 10), 17, 10, true},
      {"seven above", Pose(Square(), 10, 10), 10, 3, true},
      {"six along both", Pose(Square(), 10, 10), 16, 16, false},
      {"turned, six to the left", Pose(Square(), 10, 10, 45), 4, 10, false},
      {"scaled 10x, 31 right", Pose(Square(), 10, 10, 0, 10, 10), 41, 10, false},
      {"scaled 10x, 32 right", Pose(Square(), 10, 10, 0, 10, 10), 42, 10, true},
      {"no such frame", ImagePose{&Square(), 10, 10, 1}, 1000, 10, false},
  };
  for (const Case& c : cases) {
    const ImagePose dot = Pose(Dot(255), c.dot_x, c.dot_y);
    EXPECT_EQ(OutOfReach(PoseReach(c.square), c.square.x, c.square.y, PoseReach(dot), dot.x, dot.y), c.far) << c.name;
  }
}

TEST(Overlap, HoleInTheMiddleIsNotAHitWhileBoxesOverlap) {
  const Image ring = Shape({"#####", "#...#", "#...#", "#...#", "#####"});
  // The ring covers columns and rows 7 .. 11; its hole is 8 .. 10.
  EXPECT_FALSE(ImagesOverlap(Pose(ring, 10, 10), Pose(Dot(255), 9, 9)));
  EXPECT_FALSE(ImagesOverlap(Pose(ring, 10, 10), Pose(Dot(255), 10, 8)));
  EXPECT_TRUE(ImagesOverlap(Pose(ring, 10, 10), Pose(Dot(255), 7, 10)));
  EXPECT_TRUE(ImagesOverlap(Pose(ring, 10, 10), Pose(Dot(255), 10, 11)));
}

// The reach kept with an image must follow its handle: centred by
// CenterHandle, then moved by hand far from the picture, the square lies
// 30 pixels right of the pose (columns x + 30 .. x + 33, rows y - 2 ..
// y + 1) and meets a dot there.
TEST(Overlap, ReachFollowsTheHandleWhereverItIsSet) {
  Image square = Shape({"####", "####", "####", "####"});
  CenterHandle(square);
  EXPECT_TRUE(ImagesOverlap(Pose(square, 10, 10), Pose(Dot(255), 11, 11)));
  square.handle_x = -30.0f;
  EXPECT_TRUE(ImagesOverlap(Pose(square, 10, 10), Pose(Dot(255), 41, 9)));
  EXPECT_FALSE(ImagesOverlap(Pose(square, 10, 10), Pose(Dot(255), 11, 11)));
  CenterHandle(square);
  EXPECT_FALSE(ImagesOverlap(Pose(square, 10, 10), Pose(Dot(255), 41, 9)));
  EXPECT_TRUE(ImagesOverlap(Pose(square, 10, 10), Pose(Dot(255), 11, 11)));
  // Scaled 10x about the centre it covers x - 20 .. x + 19.
  EXPECT_TRUE(ImagesOverlap(Pose(square, 10, 10, 0, 10, 10), Pose(Dot(255), 29, -9)));
  EXPECT_FALSE(ImagesOverlap(Pose(square, 10, 10, 0, 10, 10), Pose(Dot(255), 30, 10)));
  // Turned by 45 degrees at 10x it is a diamond with a corner 28.3 pixels
  // right of the handle: the centre of pixel x + 27 is inside, x + 29 not.
  EXPECT_TRUE(ImagesOverlap(Pose(square, 10, 10, 45, 10, 10), Pose(Dot(255), 37, 10)));
  EXPECT_FALSE(ImagesOverlap(Pose(square, 10, 10, 45, 10, 10), Pose(Dot(255), 39, 10)));
}

// What drawing shows of a pose: the pixels an unfiltered, mask-blended draw
// turns white on a black canvas.
std::vector<bool> Drawn(const ImagePose& pose) {
  Canvas canvas(64, 64);
  canvas.SetRotation(pose.rotation_deg);
  canvas.SetScale(pose.scale_x, pose.scale_y);
  canvas.DrawImage(*pose.image, static_cast<float>(pose.x), static_cast<float>(pose.y), pose.frame);
  std::vector<bool> shown;
  for (int k = 0; k < 64 * 64; ++k) shown.push_back(canvas.Pixels()[k] != 0xFF000000u);
  return shown;
}

TEST(Overlap, AgreesWithWhatDrawingShows) {
  const Image blob = Shape({".##....", "####.#.", "#######", "..##.##", "...#..#"});
  const Image bar = Bar();
  const float rotations[] = {0, 30, 45, 90, 137.5f, 200, 333};
  int hits = 0;
  int misses = 0;
  for (float rotation_a : rotations) {
    const ImagePose a = Pose(blob, 32, 32, rotation_a, 1.5f, 1);
    const std::vector<bool> shown_a = Drawn(a);
    for (float rotation_b : {0.0f, 60.0f, 95.0f}) {
      for (int dy = -9; dy <= 9; ++dy) {
        for (int dx = -9; dx <= 9; ++dx) {
          const ImagePose b = Pose(bar, 32 + dx, 32 + dy, rotation_b);
          const std::vector<bool> shown_b = Drawn(b);
          bool both = false;
          for (std::size_t k = 0; k < shown_a.size(); ++k) both = both || (shown_a[k] && shown_b[k]);
          ASSERT_EQ(ImagesOverlap(a, b), both)
              << "rotations " << rotation_a << "/" << rotation_b << " offset " << dx << "," << dy;
          (both ? hits : misses)++;
        }
      }
    }
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
}

}  // namespace
}  // namespace platform

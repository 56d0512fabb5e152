/*
 * Checks what a caller of the canvas can see when it draws pictures and text: pixels after
 * clearing, where each texel lands under position, handle, rotation, scale and mirroring, how
 * alpha and mask blending and bilinear filtering mix colours, and what happens at the canvas edges
 * and with far, infinite or NaN inputs. Helpers build one-frame pictures through FinishFrame and
 * paint known backgrounds. Each test then compares the canvas either with a model of the expected
 * pixel, or with a second drawing of the same scene by another route, such as a full turn, a
 * larger canvas or an untrimmed frame. The extra namespace at the end also looks into the tables a
 * frame derives for drawing, and checks when they are built and how much of them is filled.
 */
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/image.h"

namespace platform {
namespace {

// One texel as the picture's bytes hold it, colour not multiplied by alpha; the alpha cases below
// do the premultiplying in their own arithmetic.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// A one-frame picture from texels in reading order.
Image Picture(int width, int height, const std::vector<Rgba>& texels, bool filtered) {
  // The texel list must hold width * height entries in reading order, because each entry adds four
  // bytes to the frame with no size check.
  Image image;
  image.width = width;
  image.height = height;
  image.filtered = filtered;
  Frame frame;
  frame.width = width;
  frame.height = height;
  for (const Rgba& t : texels) {
    frame.rgba.insert(frame.rgba.end(), {t.r, t.g, t.b, t.a});
  }
  // Runs once all the bytes are in place; the trimming tests below read the trim box that this
  // call leaves on the frame.
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

// Every texel a different opaque colour, so a misplaced texel shows.
Image DistinctPicture(int width, int height, bool filtered) {
  std::vector<Rgba> texels;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // With the 3 columns and 2 rows used here, red runs 10, 70, 130 and green 20, 120, so no two
      // texels match and none is black like an untouched canvas.
      texels.push_back(Rgba{static_cast<std::uint8_t>(10 + 60 * i), static_cast<std::uint8_t>(20 + 100 * j), 200, 255});
    }
  }
  return Picture(width, height, texels, filtered);
}

// Colours and partial alphas of every kind, for comparing drawing paths.
Image MixedPicture(int width, int height, bool filtered) {
  // Seven alphas: opaque, transparent, two on each side of the mask threshold of 128, and 130 just
  // above it.
  const std::uint8_t alphas[] = {255, 0, 200, 60, 255, 255, 130};
  std::vector<Rgba> texels;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // With a width of 5 the seven-step alpha cycle moves by 5 on each row, so a column does not
      // keep one alpha: texel (0, 1) has n = 5 and alpha 255, and texel (0, 2) has n = 10 and
      // alpha 60. The colour bytes wrap modulo 256.
      const int n = j * width + i;
      texels.push_back(Rgba{static_cast<std::uint8_t>(37 * n), static_cast<std::uint8_t>(255 - 23 * n),
                            static_cast<std::uint8_t>(90 + 11 * n), alphas[n % 7]});
    }
  }
  return Picture(width, height, texels, filtered);
}

// Always opaque; each channel must already be in 0..255, since nothing masks it before the shift.
std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

std::uint32_t TexelArgb(const Image& image, int i, int j) {
  // Four bytes per texel, row by row, so texel (2, 1) of a 3-wide picture starts at byte (1 * 3 +
  // 2) * 4 = 20; the alpha byte is dropped.
  const std::uint8_t* t = &image.frames[0].rgba[(static_cast<std::size_t>(j) * image.width + i) * 4];
  return Argb(t[0], t[1], t[2]);
}

// Fills the canvas with a pattern so that blending has something to mix.
void PaintBackground(Canvas& canvas) {
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      // The masks wrap large coordinates, so pixel (20, 9) gets red 260 & 255 = 4, green 261 & 255
      // = 5 and blue 203.
      canvas.SetPixel(x, y, Argb((x * 13) & 255, (y * 29) & 255, ((x + y) * 7) & 255));
    }
  }
}

std::vector<std::uint32_t> PixelsOf(const Canvas& canvas) {
  // Copies the words row after row from Pixels(), so comparing two vectors compares two whole
  // canvases.
  return std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height());
}

TEST(CanvasState, ClearFillsWithTheClearColourAndNothingClearsBySelf) {
  Canvas canvas(4, 3);
  // A new canvas starts opaque black, which is the colour the placement tests expect wherever
  // nothing lands.
  EXPECT_EQ(canvas.PixelAt(2, 1), Argb(0, 0, 0));
  canvas.SetClearColor(32, 40, 50);
  canvas.Clear();
  for (std::uint32_t pixel : PixelsOf(canvas)) {
    EXPECT_EQ(pixel, Argb(32, 40, 50));
  }
  // Drawn with the default blend mode, which the mask test below relies on as well; an opaque
  // texel simply replaces the pixel.
  const Image dot = Picture(1, 1, {{255, 255, 255, 255}}, false);
  canvas.DrawImage(dot, 1, 1, 0);
  // A second draw must not clear the first dot, so each pixel keeps what it had until the caller
  // clears.
  canvas.DrawImage(dot, 2, 2, 0);
  EXPECT_EQ(canvas.PixelAt(1, 1), Argb(255, 255, 255));
  EXPECT_EQ(canvas.PixelAt(2, 2), Argb(255, 255, 255));
  EXPECT_EQ(canvas.PixelAt(0, 0), Argb(32, 40, 50));
}

// Which texel should land on a screen pixel, for a picture of 3x2 texels.
using TexelAt = std::function<std::optional<std::pair<int, int>>(int px, int py)>;

// Turns a texel index into an answer for the 3x2 picture, empty when the index falls outside it;
// the expected-texel functions below compute the index from a screen pixel and pass it here.
std::optional<std::pair<int, int>> InPicture(int i, int j) {
  if (i < 0 || i >= 3 || j < 0 || j >= 2) return std::nullopt;
  return std::make_pair(i, j);
}

struct PlacementCase {
  const char* name;
  // The position and handle are in pixels and texels, the rotation is in degrees, and a negative
  // scale mirrors.
  float x, y, handle_x, handle_y, rotation, scale_x, scale_y;
  TexelAt expected;
};

class ImagePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ImagePlacement, EveryTexelLandsOnItsPixels) {
  const PlacementCase& c = GetParam();
  // Every texel is opaque and distinct, so under the default mask mode a covered pixel must equal
  // its texel exactly and any uncovered one stays black.
  Image image = DistinctPicture(3, 2, false);
  image.handle_x = c.handle_x;
  image.handle_y = c.handle_y;
  Canvas canvas(20, 20);
  canvas.SetRotation(c.rotation);
  canvas.SetScale(c.scale_x, c.scale_y);
  canvas.DrawImage(image, c.x, c.y, 0);
  for (int py = 0; py < 20; ++py) {
    for (int px = 0; px < 20; ++px) {
      const auto texel = c.expected(px, py);
      const std::uint32_t want = texel ? TexelArgb(image, texel->first, texel->second) : Argb(0, 0, 0);
      ASSERT_EQ(canvas.PixelAt(px, py), want) << "pixel " << px << "," << py;
    }
  }
}

// Worked example for Quarter: pixel (9, 10) gives InPicture(0, 0), and pixel (9, 12) gives texel
// (2, 0), so the picture's rows run down column 9 and row 1 lands in column 8. For Handle,
// position 10.5 minus handle 1.5 puts the left edge at 9, so pixel 9 shows column 0.
INSTANTIATE_TEST_SUITE_P(
    Canvas, ImagePlacement,
    ::testing::Values(
        PlacementCase{"Unturned", 10, 10, 0, 0, 0, 1, 1, [](int px, int py) { return InPicture(px - 10, py - 10); }},
        // Clockwise on screen: the picture's +x axis turns to point down.
        PlacementCase{"Quarter", 10, 10, 0, 0, 90, 1, 1, [](int px, int py) { return InPicture(py - 10, 9 - px); }},
        PlacementCase{"Half", 10, 10, 0, 0, 180, 1, 1, [](int px, int py) { return InPicture(9 - px, 9 - py); }},
        PlacementCase{"ThreeQuarters", 10, 10, 0, 0, 270, 1, 1,
                      [](int px, int py) { return InPicture(9 - py, px - 10); }},
        PlacementCase{"MinusQuarter", 10, 10, 0, 0, -90, 1, 1,
                      [](int px, int py) { return InPicture(9 - py, px - 10); }},
        PlacementCase{"Handle", 10.5f, 10, 1.5f, 1, 0, 1, 1, [](int px, int py) { return InPicture(px - 9, py - 9); }},
        PlacementCase{"QuarterAboutHandle", 10, 10.5f, 1.5f, 1, 90, 1, 1,
                      [](int px, int py) { return InPicture(py - 9, 10 - px); }},
        PlacementCase{"WideScale", 10, 10, 0, 0, 0, 2, 1,
                      [](int px, int py) {
                        // Integer division truncates toward zero, so without this guard pixel 9
                        // would give (9 - 10) / 2 = 0 and wrongly show column 0.
                        return px < 10 ? std::nullopt : InPicture((px - 10) / 2, py - 10);
                      }},
        PlacementCase{"ScaleAboutHandle", 10, 10, 1.5f, 1, 0, 2, 3,
                      [](int px, int py) {
                        // Local = handle + (centre - position) / scale.
                        const double lx = 1.5 + (px + 0.5 - 10) / 2.0;
                        // Pixel row 7 gives 1 + (7.5 - 10) / 3 = 0.17, which is texel row 0, while
                        // row 6 gives -0.17 and lies above the picture.
                        const double ly = 1.0 + (py + 0.5 - 10) / 3.0;
                        // A negative local coordinate has to be rejected here because the cast
                        // below would truncate -0.25 to 0.
                        if (lx < 0 || ly < 0) return std::optional<std::pair<int, int>>{};
                        // Both values are non-negative at this point, so truncation is the same as
                        // floor.
                        return InPicture(static_cast<int>(lx), static_cast<int>(ly));
                      }},
        PlacementCase{"Mirrored", 10, 10, 0, 0, 0, -1, 1, [](int px, int py) { return InPicture(9 - px, py - 10); }}),
    [](const auto& test) { return std::string(test.param.name); });

struct AlphaCase {
  const char* name;
  Rgba source;
  std::uint32_t destination;
  int color_r, color_g, color_b;
  std::uint32_t expected;
};

class AlphaBlending : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaBlending, MixesPremultipliedSourceOverDestination) {
  const AlphaCase& c = GetParam();
  // The 1x1 picture sits on a whole pixel in both paths, so filtering must give the same result as
  // taking the nearest texel.
  for (bool filtered : {false, true}) {
    const Image image = Picture(1, 1, {c.source}, filtered);
    Canvas canvas(3, 3);
    canvas.SetPixel(1, 1, c.destination);
    canvas.SetBlendMode(BlendMode::Alpha);
    canvas.SetColor(c.color_r, c.color_g, c.color_b);
    canvas.DrawImage(image, 1, 1, 0);
    EXPECT_EQ(canvas.PixelAt(1, 1), c.expected) << (filtered ? "filtered" : "nearest");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, AlphaBlending,
    ::testing::Values(
        AlphaCase{"Opaque", {255, 255, 255, 255}, Argb(10, 20, 30), 255, 255, 255, Argb(255, 255, 255)},
        // premultiplied (100, 50, 0) + dst * 127/255 = (149.8, 74.9, 99.6)
        AlphaCase{"Half", {200, 100, 0, 128}, Argb(100, 50, 200), 255, 255, 255, Argb(150, 75, 100)},
        AlphaCase{"Transparent", {200, 100, 50, 0}, Argb(10, 20, 30), 255, 255, 255, Argb(10, 20, 30)},
        AlphaCase{"ColourMultiplies", {255, 255, 255, 255}, Argb(90, 90, 90), 128, 255, 0, Argb(128, 255, 0)},
        // (100 * 0 + 50 * 127) / 255 = 24.9 for green
        AlphaCase{"ColourOnHalf", {200, 100, 0, 128}, Argb(100, 50, 200), 255, 0, 255, Argb(150, 25, 100)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MaskBlending, DrawsFromAlpha128AndReplacesWithoutMixing) {
  for (bool filtered : {false, true}) {
    // Alphas 127 and 128 straddle the mask threshold; at whole pixels, filtering must not move a
    // texel across it.
    const Image image = Picture(2, 1, {{10, 20, 30, 127}, {40, 50, 60, 128}}, filtered);
    Canvas canvas(4, 1);
    canvas.SetPixel(0, 0, Argb(1, 2, 3));
    canvas.SetPixel(1, 0, Argb(4, 5, 6));
    canvas.DrawImage(image, 0, 0, 0);
    EXPECT_EQ(canvas.PixelAt(0, 0), Argb(1, 2, 3)) << filtered;
    EXPECT_EQ(canvas.PixelAt(1, 0), Argb(40, 50, 60)) << filtered;

    // The tint applies to the later draw too; pixel 2 gets alpha 127 again and keeps the black it
    // started with.
    canvas.SetColor(128, 128, 128);
    canvas.DrawImage(image, 2, 0, 0);
    // 40 * 128 / 255 = 20.08, 50 -> 25.1, 60 -> 30.1
    EXPECT_EQ(canvas.PixelAt(3, 0), Argb(20, 25, 30)) << filtered;
  }
}

TEST(Bilinear, HalfPixelOffsetMixesNeighboursAndFadesIntoTheEdge) {
  const Image image = Picture(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}, true);
  Canvas canvas(16, 3);
  canvas.SetBlendMode(BlendMode::Alpha);
  // Local x is the pixel centre minus 10.5. Pixel 10 gives 0.0, the left edge and still inside;
  // pixel 12 gives 2.0, which equals the width and so falls outside.
  canvas.DrawImage(image, 10.5f, 1, 0);
  // Pixel 10 samples halfway between nothing and red, pixel 11 halfway
  // between red and blue; pixel 12's centre lies beyond the picture.
  EXPECT_EQ(canvas.PixelAt(9, 1), Argb(0, 0, 0));
  EXPECT_EQ(canvas.PixelAt(10, 1), Argb(128, 0, 0));
  EXPECT_EQ(canvas.PixelAt(11, 1), Argb(128, 0, 128));
  EXPECT_EQ(canvas.PixelAt(12, 1), Argb(0, 0, 0));
  // Row 0's centre maps to local y -0.5, which is above the picture.
  EXPECT_EQ(canvas.PixelAt(10, 0), Argb(0, 0, 0));
}

// One lit texel in a transparent 5x5 picture, turned and enlarged, over
// pixels whose alpha is 0. A sample at local (u, v) mixes texel columns
// floor(u - 0.5) and the next, so it takes from the lit texel (2, 2)
// exactly when u and v lie in [1.5, 3.5). Every other pixel, covered or
// not, mixes only transparent texels and must be left as it was, alpha and
// all; those that take from the lit texel are blended, and blends are opaque.
TEST(Bilinear, TurnedQuadsWithNothingToMixLeaveTheirPixelsAsTheyWere) {
  std::vector<Rgba> texels(25, Rgba{0, 0, 0, 0});
  texels[12] = Rgba{255, 255, 255, 255};
  Image image = Picture(5, 5, texels, true);
  image.handle_x = image.handle_y = 2.5f;
  // The alpha byte is 0, so any write, blended results being opaque, shows up in the top byte.
  const std::uint32_t below = 0x00123456u;
  Canvas canvas(80, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) canvas.SetPixel(x, y, below);
  }
  canvas.SetBlendMode(BlendMode::Alpha);
  canvas.SetRotation(30.0f);
  canvas.SetScale(6.0f, 6.0f);
  canvas.DrawImage(image, 40.0f, 30.0f, 0);
  const double c = std::cos(30.0 * 3.14159265358979323846 / 180.0);
  const double s = std::sin(30.0 * 3.14159265358979323846 / 180.0);
  auto takes_from_lit = [](double local, double margin) { return local > 1.5 + margin && local < 3.5 - margin; };
  auto misses_lit = [](double local, double margin) { return local < 1.5 - margin || local > 3.5 + margin; };
  int left_alone = 0;
  int blended = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const double dx = x + 0.5 - 40.0;
      const double dy = y + 0.5 - 30.0;
      // Inverse of the draw: take the offset from the position, undo the clockwise turn and the
      // scale of 6, and add the handle back. Pixel (40, 30) gives u = 2.61 and v = 2.53, which
      // takes from the lit texel.
      const double u = 2.5 + (c * dx + s * dy) / 6.0;
      const double v = 2.5 + (-s * dx + c * dy) / 6.0;
      // Pixels within 0.01 of the 1.5 or 3.5 boundaries fall in neither branch and go unchecked,
      // because rounding may tip them either way.
      if (misses_lit(u, 0.01) || misses_lit(v, 0.01)) {
        ++left_alone;
        EXPECT_EQ(canvas.PixelAt(x, y), below) << "pixel " << x << ", " << y;
      } else if (takes_from_lit(u, 0.01) && takes_from_lit(v, 0.01)) {
        ++blended;
        EXPECT_EQ(canvas.PixelAt(x, y) >> 24, 0xFFu) << "pixel " << x << ", " << y;
      }
    }
  }
  // The lit square is about 2 texels * 6 = 12 pixels on a side, roughly 144 pixels, so both counts
  // must pass 100 if both branches are really tested.
  EXPECT_GT(blended, 100);
  EXPECT_GT(left_alone, 100);
}

TEST(Bilinear, MaskKeepsHalfCoveredEdgeAtFullColour) {
  const Image image = Picture(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}, true);
  Canvas canvas(16, 3);
  // Same picture and position as the alpha case, but in the default mask mode; pixel 11's sample
  // is opaque, so it matches the alpha result.
  canvas.DrawImage(image, 10.5f, 1, 0);
  // The edge sample has alpha 128, just enough to be drawn, and its colour
  // un-premultiplied is pure red again.
  EXPECT_EQ(canvas.PixelAt(10, 1), Argb(255, 0, 0));
  EXPECT_EQ(canvas.PixelAt(11, 1), Argb(128, 0, 128));
}

// The handle is the picture's centre, so in the cases below the 0.5 steps of a position decide
// whether pixel centres fall on texel centres or on texel edges.
constexpr float kMixedHandleX = 2.5f;
constexpr float kMixedHandleY = 2.0f;

struct PathCase {
  float x, y;
  bool filtered;
  BlendMode mode;
  bool tinted;
};

// gtest finds this by argument-dependent lookup and uses it to print a case in failure messages.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << "at " << c.x << "," << c.y << (c.filtered ? " filtered" : " nearest")
       << (c.mode == BlendMode::Alpha ? " alpha" : " mask") << (c.tinted ? " tinted" : "");
}

std::vector<PathCase> AllPathCases() {
  // Six positions times two filters, two modes and two tints make 48 cases; (-1.7, 3.6) puts the
  // picture from x -4.2 to 0.8, across the left edge.
  std::vector<PathCase> cases;
  // With the handle at (2.5, 2): (10.5, 7) puts pixel centres on texel
  // centres, (10, 7) and (10.5, 7.5) put them on texel edges.
  const std::pair<float, float> positions[] = {{10.5f, 7},   {10, 7},     {10.25f, 7.75f},
                                               {10.5f, 7.5f}, {-1.7f, 3.6f}, {27.7f, 17.2f}};
  for (const auto& [x, y] : positions) {
    for (bool filtered : {false, true}) {
      for (BlendMode mode : {BlendMode::Alpha, BlendMode::Mask}) {
        for (bool tinted : {false, true}) {
          cases.push_back(PathCase{x, y, filtered, mode, tinted});
        }
      }
    }
  }
  return cases;
}

std::vector<std::uint32_t> DrawMixed(const PathCase& c, float rotation) {
  // Every call starts from the same painted 32x20 canvas, so two results differ only by the
  // rotation passed in.
  Image image = MixedPicture(5, 4, c.filtered);
  image.handle_x = kMixedHandleX;
  image.handle_y = kMixedHandleY;
  Canvas canvas(32, 20);
  PaintBackground(canvas);
  canvas.SetBlendMode(c.mode);
  if (c.tinted) canvas.SetColor(200, 90, 255);
  canvas.SetRotation(rotation);
  canvas.DrawImage(image, c.x, c.y, 0);
  return PixelsOf(canvas);
}

int LargestChannelDifference(std::uint32_t a, std::uint32_t b) {
  // All four bytes count, alpha included: 0xFF102030 against 0xFF112032 gives 2.
  int largest = 0;
  for (int shift : {0, 8, 16, 24}) {
    largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 255u) - static_cast<int>((b >> shift) & 255u)));
  }
  return largest;
}

class DrawingPaths : public ::testing::TestWithParam<PathCase> {};
class HairsbreadthTurn : public ::testing::TestWithParam<PathCase> {};

TEST_P(DrawingPaths, UnturnedShortcutsMatchTheTurningPathExactly) {
  const PathCase& c = GetParam();
  // 360 and -720 degrees describe the same placement as 0, so whatever route the canvas takes for
  // them, the pixels must match the unturned draw to the bit.
  const auto shortcut = DrawMixed(c, 0.0f);
  EXPECT_NE(shortcut, DrawMixed(c, 90.0f)) << "the picture must show";
  EXPECT_EQ(shortcut, DrawMixed(c, 360.0f));
  EXPECT_EQ(shortcut, DrawMixed(c, -720.0f));
}

TEST_P(HairsbreadthTurn, ChangesAtMostRounding) {
  const PathCase& c = GetParam();
  const auto shortcut = DrawMixed(c, 0.0f);
  // A turn that is not zero yet far too small to move any sample by more than a rounding step.
  const auto turned = DrawMixed(c, 1e-9f);
  // Sample positions resolve to 1/256 of a texel on each axis, so the turn
  // may move a sample by one step on both: at most one level each.
  for (std::size_t k = 0; k < shortcut.size(); ++k) {
    ASSERT_LE(LargestChannelDifference(shortcut[k], turned[k]), 2) << "pixel " << k;
  }
}

// Half-pixel positions put centres on the picture's edges, where any turn
// may tip coverage, and mask blending may tip on the alpha threshold; so the
// hairsbreadth turn is only compared away from both.
std::vector<PathCase> BlendedOffEdgeCases() {
  std::vector<PathCase> cases;
  for (const PathCase& c : AllPathCases()) {
    // The magnitude of fmod(position - handle, 1) is 0.5 exactly on texel edges: x 10 gives 7.5,
    // so that case is dropped, while x 10.5 gives 8 and is kept. That leaves 4 positions * 2
    // filters * 2 tints = 16 alpha cases.
    const bool on_edges = std::fabs(std::fmod(c.x - kMixedHandleX, 1.0f)) == 0.5f ||
                          std::fabs(std::fmod(c.y - kMixedHandleY, 1.0f)) == 0.5f;
    if (c.mode == BlendMode::Alpha && !on_edges) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Canvas, DrawingPaths, ::testing::ValuesIn(AllPathCases()));
INSTANTIATE_TEST_SUITE_P(Canvas, HairsbreadthTurn, ::testing::ValuesIn(BlendedOffEdgeCases()));

TEST(Clipping, EdgesCutThePictureAsALargerCanvasWouldShowIt) {
  constexpr int kMargin = 10;
  Image image = MixedPicture(6, 6, true);
  image.handle_x = 3;
  image.handle_y = 3;
  // With the handle at 3, the 6x6 picture spans position -3 to +3, so these positions cross each
  // edge of the 8x8 canvas and two of its corners: (-1, 3) spans -4..2 on x, and (9.3, 8.8) hangs
  // over the bottom-right corner.
  const std::pair<float, float> positions[] = {{-1, 3}, {7.5f, 2}, {3, -2.25f}, {4, 9}, {-2, -2}, {9.3f, 8.8f}};
  for (float rotation : {0.0f, 30.0f}) {
    for (const auto& [x, y] : positions) {
      Canvas small(8, 8);
      Canvas large(8 + 2 * kMargin, 8 + 2 * kMargin);
      for (Canvas* canvas : {&small, &large}) {
        canvas->SetBlendMode(BlendMode::Alpha);
        canvas->SetRotation(rotation);
      }
      small.DrawImage(image, x, y, 0);
      // The large canvas is shifted by the margin, so its middle 8x8 window must equal the small
      // canvas pixel for pixel.
      large.DrawImage(image, x + kMargin, y + kMargin, 0);
      for (int py = 0; py < 8; ++py) {
        for (int px = 0; px < 8; ++px) {
          ASSERT_EQ(small.PixelAt(px, py), large.PixelAt(px + kMargin, py + kMargin))
              << "at " << x << "," << y << " rotation " << rotation << " pixel " << px << "," << py;
        }
      }
    }
  }
}

struct FarCase {
  const char* name;
  float x, y, rotation, scale_x, scale_y;
};

class OutOfReach : public ::testing::TestWithParam<FarCase> {};

TEST_P(OutOfReach, DrawsNothingAndStaysSafe) {
  const FarCase& c = GetParam();
  Image image = MixedPicture(4, 4, true);
  image.handle_x = 2;
  image.handle_y = 2;
  Canvas canvas(16, 16);
  PaintBackground(canvas);
  // Snapshot before any draw; every mode, image and text draw that follows must leave it
  // unchanged.
  const auto before = PixelsOf(canvas);
  canvas.SetRotation(c.rotation);
  canvas.SetScale(c.scale_x, c.scale_y);
  for (BlendMode mode : {BlendMode::Alpha, BlendMode::Mask}) {
    canvas.SetBlendMode(mode);
    canvas.DrawImage(image, c.x, c.y, 0);
    canvas.DrawText("Far", c.x, c.y);
  }
  EXPECT_EQ(PixelsOf(canvas), before);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Besides far positions, these cover inputs with no usable area or transform: zero width or
// height, a NaN rotation and an infinite scale.
INSTANTIATE_TEST_SUITE_P(Canvas, OutOfReach,
                         ::testing::Values(FarCase{"Right", 1e9f, 5, 0, 1, 1}, FarCase{"Left", -1e9f, 5, 0, 1, 1},
                                           FarCase{"FarBelow", 5, 1e30f, 0, 1, 1},
                                           FarCase{"FarAboveTurned", -1e30f, -1e30f, 45, 1, 1},
                                           FarCase{"FarScaled", 1e20f, 8, 10, 3, 3},
                                           FarCase{"Infinite", kInf, 0, 0, 1, 1}, FarCase{"NotANumber", kNan, 0, 0, 1, 1},
                                           FarCase{"NoWidth", 8, 8, 0, 0, 1}, FarCase{"NoHeight", 8, 8, 30, 1, 0},
                                           FarCase{"RotationNotANumber", 8, 8, kNan, 1, 1},
                                           FarCase{"ScaleInfinite", 8, 8, 0, kInf, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Clipping, HugeScaleCoversEverythingBeyondTheCorner) {
  const Image dot = Picture(1, 1, {{255, 0, 0, 255}}, false);
  Canvas canvas(8, 8);
  // A finite but huge scale, unlike the infinite one above, must still draw: with the default
  // handle of 0, the dot covers every pixel right of x 2 and below y 3.
  canvas.SetScale(1e20f, 1e20f);
  canvas.DrawImage(dot, 2, 3, 0);
  for (int py = 0; py < 8; ++py) {
    for (int px = 0; px < 8; ++px) {
      const bool covered = px >= 2 && py >= 3;
      ASSERT_EQ(canvas.PixelAt(px, py), covered ? Argb(255, 0, 0) : Argb(0, 0, 0)) << px << "," << py;
    }
  }
}

TEST(DrawImage, FrameOutOfRangeDrawsNothing) {
  const Image dot = Picture(1, 1, {{255, 0, 0, 255}}, false);
  Canvas canvas(4, 4);
  // The picture has one frame, so both 1 and -1 are out of range.
  canvas.DrawImage(dot, 1, 1, 1);
  canvas.DrawImage(dot, 1, 1, -1);
  for (std::uint32_t pixel : PixelsOf(canvas)) {
    EXPECT_EQ(pixel, Argb(0, 0, 0));
  }
}

bool GlyphLit(char ch, int i, int j) {
  // Each glyph row is a byte whose top bit is column 0, so column 3 tests 0x10; indexes outside
  // the glyph answer false, which lets the expectations pass any offset.
  if (i < 0 || i >= kGlyphWidth || j < 0 || j >= kGlyphHeight) return false;
  return (GlyphRows(ch)[j] & (0x80u >> i)) != 0;
}

int LitCount(char ch) {
  int count = 0;
  for (int j = 0; j < kGlyphHeight; ++j) {
    for (int i = 0; i < kGlyphWidth; ++i) count += GlyphLit(ch, i, j);
  }
  return count;
}

struct TextCase {
  const char* name;
  std::string text;
  float x, y, rotation, scale_x, scale_y;
  // Which glyph pixel (character index, column, row) a screen pixel shows.
  std::function<bool(int px, int py)> lit;
};

class TextPlacement : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPlacement, LitPixelsFollowTheGlyphs) {
  const TextCase& c = GetParam();
  // These guards make sure the glyphs have lit pixels, so the text tests cannot pass on an empty
  // glyph.
  ASSERT_GT(LitCount('A'), 10);
  ASSERT_GT(LitCount('B'), 10);
  Canvas canvas(64, 80);
  canvas.SetColor(255, 0, 0);
  canvas.SetRotation(c.rotation);
  canvas.SetScale(c.scale_x, c.scale_y);
  canvas.DrawText(c.text, c.x, c.y);
  for (int py = 0; py < 80; ++py) {
    for (int px = 0; px < 64; ++px) {
      // Lit pixels must take the tint at full strength and all others must stay black, so glyphs
      // are drawn solid and never mixed.
      ASSERT_EQ(canvas.PixelAt(px, py), c.lit(px, py) ? Argb(255, 0, 0) : Argb(0, 0, 0)) << px << "," << py;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, TextPlacement,
    ::testing::Values(
        TextCase{"A", "A", 10, 20, 0, 1, 1, [](int px, int py) { return GlyphLit('A', px - 10, py - 20); }},
        TextCase{"SecondGlyphAdvances", "AB", 10, 20, 0, 1, 1,
                 [](int px, int py) {
                   // At scale 1 the expectations take each character's advance to be 8 pixels, so
                   // B starts at 10 + 8 = 18.
                   return px < 18 ? GlyphLit('A', px - 10, py - 20) : GlyphLit('B', px - 18, py - 20);
                 }},
        TextCase{"TallTriplesHeight", "AB", 10, 2, 0, 1, 3,
                 [](int px, int py) {
                   // Rows 0 and 1 would give (py - 2) / 3 = 0 by truncation and wrongly show glyph
                   // row 0.
                   if (py < 2) return false;
                   const int j = (py - 2) / 3;
                   return px < 18 ? GlyphLit('A', px - 10, j) : GlyphLit('B', px - 18, j);
                 }},
        TextCase{"WideDoublesAdvance", "AB", 10, 20, 0, 2, 1,
                 [](int px, int py) {
                   // With scale 2 each glyph column takes two pixels and the advance doubles to
                   // 16, so B starts at 26; the guard stops truncation from folding pixels 8 and 9
                   // onto column 0.
                   if (px < 10) return false;
                   return px < 26 ? GlyphLit('A', (px - 10) / 2, py - 20) : GlyphLit('B', (px - 26) / 2, py - 20);
                 }},
        TextCase{"UnknownCharactersStillAdvance", "\tA\x80", 10, 20, 0, 1, 1,
                 [](int px, int py) { return GlyphLit('A', px - 18, py - 20); }},
        // Turned about the first glyph's corner: glyph column i runs down
        // the screen, glyph row j to the left of x.
        TextCase{"QuarterTurn", "AB", 40, 10, 90, 1, 1,
                 [](int px, int py) {
                   // Glyph row 0 lands in pixel column 39, just left of x 40, and later rows move
                   // further left.
                   const int j = 39 - px;
                   return py < 18 ? GlyphLit('A', py - 10, j) : GlyphLit('B', py - 18, j);
                 }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TextPaths, UnturnedShortcutMatchesTheTurningPath) {
  const std::pair<float, float> scales[] = {{1, 1}, {1, 3}, {1.5f, 2.25f}, {-1, 2}};
  const std::pair<float, float> positions[] = {{3, 4}, {3.3f, 4.6f}, {-5.5f, -7.2f}, {50.2f, 30}};
  for (const auto& [sx, sy] : scales) {
    for (const auto& [x, y] : positions) {
      // Captured as copies: Clang before 16 cannot capture structured
      // bindings.
      auto draw = [&, sx = sx, sy = sy, x = x, y = y](float rotation) {
        Canvas canvas(64, 48);
        PaintBackground(canvas);
        canvas.SetColor(0, 255, 0);
        canvas.SetScale(sx, sy);
        canvas.SetRotation(rotation);
        canvas.DrawText("Hi, #7!", x, y);
        return PixelsOf(canvas);
      };
      // Mirrored, fractional and partly off-canvas placements must also give the same pixels at 0
      // and 360 degrees.
      EXPECT_EQ(draw(0), draw(360)) << "scale " << sx << "x" << sy << " at " << x << "," << y;
    }
  }
}

TEST(TextPaths, GlyphsAreNeverBlended) {
  Canvas canvas(16, 16);
  canvas.SetBlendMode(BlendMode::Alpha);
  canvas.SetColor(10, 200, 30);
  canvas.SetPixel(0, 0, Argb(255, 255, 255));
  // Alpha mode is set and pixel (0, 0) starts white, yet every lit glyph pixel must show exactly
  // the tint.
  canvas.DrawText("A", 0, 0);
  for (int py = 0; py < 16; ++py) {
    for (int px = 0; px < 8; ++px) {
      if (GlyphLit('A', px, py)) {
        ASSERT_EQ(canvas.PixelAt(px, py), Argb(10, 200, 30));
      }
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform_canvas_extra {

using platform::BlendMode;
using platform::Canvas;
using platform::FinishFrame;
using platform::Frame;
using platform::Image;

// A picture whose visible texels sit inside a transparent margin, with
// partial alphas at the edges of the visible part.
Image MarginPicture(int width, int height, int margin) {
  Image image;
  image.width = width;
  image.height = height;
  Frame frame;
  frame.width = width;
  frame.height = height;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // The visible box covers columns and rows margin up to width - margin and height - margin,
      // exclusive; when margin is half the size or more, nothing is inside.
      const bool inside = i >= margin && j >= margin && i < width - margin && j < height - margin;
      const auto n = static_cast<std::uint8_t>(i * 31 + j * 17);
      // The first visible column has alpha 100, below the mask threshold, and the rest are opaque.
      frame.rgba.insert(frame.rgba.end(), {n, static_cast<std::uint8_t>(255 - n), 90,
                                           static_cast<std::uint8_t>(inside ? (i == margin ? 100 : 255) : 0)});
    }
  }
  FinishFrame(frame);
  image.frames.push_back(std::move(frame));
  return image;
}

std::vector<std::uint32_t> Draw(const Image& image, float x, float y, BlendMode mode, float rotation) {
  // A new canvas cleared to the same colour on every call, so two results can be compared word for
  // word.
  Canvas canvas(48, 40);
  canvas.SetClearColor(20, 40, 60);
  canvas.Clear();
  canvas.SetBlendMode(mode);
  canvas.SetRotation(rotation);
  canvas.DrawImage(image, x, y, 0);
  return std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + 48 * 40);
}

TEST(Trimming, DrawingOnlyTheVisibleBoxChangesNoPixel) {
  const Image trimmed = MarginPicture(20, 16, 5);
  // For a 20x16 picture with a margin of 5, the visible rows are 5..10, so the trim box ends at
  // 11, one past the last row.
  ASSERT_EQ(trimmed.frames[0].trim_x0, 5);
  ASSERT_EQ(trimmed.frames[0].trim_y1, 11);
  // The copy differs only in its trim box, which is widened to the whole frame.
  Image untrimmed = trimmed;
  Frame& whole = untrimmed.frames[0];
  whole.trim_x0 = whole.trim_y0 = 0;
  whole.trim_x1 = whole.width;
  whole.trim_y1 = whole.height;
  for (BlendMode mode : {BlendMode::Alpha, BlendMode::Mask}) {
    for (float rotation : {0.0f, 33.0f}) {
      for (auto [x, y] : {std::pair{10.0f, 9.0f}, {10.25f, 9.5f}, {-3.6f, 30.3f}}) {
        EXPECT_EQ(Draw(trimmed, x, y, mode, rotation), Draw(untrimmed, x, y, mode, rotation))
            << "at " << x << "," << y << " turned " << rotation;
      }
    }
  }
}

TEST(Trimming, WhollyTransparentFrameDrawsNothing) {
  // With 6x6 and a margin of 3, no texel is inside, so the cleared canvas must come back unchanged
  // in either mode and at any turn.
  const Image empty = MarginPicture(6, 6, 3);
  Canvas cleared(48, 40);
  cleared.SetClearColor(20, 40, 60);
  cleared.Clear();
  const std::vector<std::uint32_t> background(cleared.Pixels(), cleared.Pixels() + 48 * 40);
  EXPECT_EQ(Draw(empty, 10.5f, 10.5f, BlendMode::Alpha, 0.0f), background);
  EXPECT_EQ(Draw(empty, 10.5f, 10.5f, BlendMode::Mask, 45.0f), background);
}

// Large frames keep their samples for the last fractional offset; moving
// between offsets and back must give the same pixels as sampling afresh.
TEST(SampleCache, LargeFrameAtChangingOffsetsMatchesTheTurningPath) {
  // 300 * 260 = 78000 texels, with no margin, so every texel is visible and only column 0 has
  // alpha 100.
  const Image big = MarginPicture(300, 260, 0);
  // The first and third offsets are the same half-pixel offset in x, with a half-pixel offset in y
  // between them and a quarter-pixel one after, so the cache is reused, replaced and revisited.
  const std::pair<float, float> offsets[] = {{-100.5f, -90.0f}, {-100.0f, -90.5f}, {-100.5f, -90.0f}, {-99.25f, -89.75f}};
  for (BlendMode mode : {BlendMode::Mask, BlendMode::Alpha}) {
    for (auto [x, y] : offsets) {
      // The 360-degree draw is the reference, sampled afresh through the turning route.
      EXPECT_EQ(Draw(big, x, y, mode, 0.0f), Draw(big, x, y, mode, 360.0f)) << x << "," << y;
    }
  }
}

// The tables derived for drawing are built by the first draw that needs
// them and cover only what draws asked for.
TEST(DerivedTables, PremultipliedTableOnlyForDrawsBetweenTexelCentres) {
  const Image sprite = MarginPicture(20, 16, 3);
  // The canvas fills the frame's tables through the const image, so this reference observes them
  // after each draw.
  const Frame& frame = sprite.frames[0];
  Canvas canvas(48, 40);
  for (BlendMode mode : {BlendMode::Mask, BlendMode::Alpha}) {
    canvas.SetBlendMode(mode);
    canvas.SetRotation(0.0f);
    // Unturned and on whole pixels, each pixel takes one texel directly, so no premultiplied table
    // is built in either mode.
    canvas.DrawImage(sprite, 10.0f, 12.0f, 0);  // whole pixels: the straight texels do
    EXPECT_EQ(frame.premultiplied, nullptr);
  }
  canvas.SetRotation(30.0f);
  canvas.DrawImage(sprite, 10.0f, 12.0f, 0);
  // Stops here when the table is missing, before the lines below read through the pointer.
  ASSERT_NE(frame.premultiplied, nullptr);
  // A transparent texel all round.
  EXPECT_EQ(frame.premultiplied->stride, 22);
  // (20 + 2) * (16 + 2) texels of four lanes each makes 1584 entries.
  EXPECT_EQ(frame.premultiplied->lanes.size(), std::size_t{22} * 18 * 4);
}

TEST(DerivedTables, SampleCacheFillsOnlyTheRowsDrawn) {
  const Image big = MarginPicture(300, 260, 0);
  const Frame& frame = big.frames[0];
  Canvas canvas(40, 36);
  canvas.SetBlendMode(BlendMode::Mask);
  // Local x is px + 0.5 + 100.5 = px + 101, a texel edge, and local y is likewise a texel edge, so
  // each pixel mixes two texel rows and two texel columns.
  canvas.DrawImage(big, -100.5f, -90.5f, 0);
  ASSERT_NE(frame.sample_cache, nullptr);
  const auto& rows = frame.sample_cache->rows;
  // One more entry than the picture's 260 rows, since cache row r pairs rows r - 1 and r.
  ASSERT_EQ(rows.size(), std::size_t{261});
  // Canvas row py has its pixel centres at picture y = py + 91, between
  // picture rows py + 90 and py + 91: cache row r holds the mixes of
  // picture rows r - 1 and r, so rows 91..126 and no others.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r] != 0, r >= 91 && r <= 126) << "cache row " << r;
  }
  // The cache's own samples come from the straight texels.
  EXPECT_EQ(frame.premultiplied, nullptr);
}

}  // namespace platform_canvas_extra

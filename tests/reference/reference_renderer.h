#pragma once
// A renderer written for clarity, not speed. Every destination pixel is
// worked out on its own, in double precision, from the drawing rules the
// canvas promises:
//
//   - a pixel is covered when its centre, mapped back through the
//     placement (handle, rotation about the handle, positive clockwise on
//     the screen, and scale), lands in [0, width) x [0, height) of the
//     picture;
//   - nearest sampling takes the texel the centre lands in; bilinear
//     sampling mixes the four texels around it over premultiplied colour,
//     texel centres at i + 0.5, texels outside the picture transparent;
//   - alpha blending: src * a + dst * (1 - a); mask blending: a sampled
//     alpha below 128 is not drawn, anything else replaces with the
//     straight colour;
//   - the drawing colour multiplies the picture's colour;
//   - text is a picture of the 8x16 glyphs side by side (white ink, clear
//     elsewhere), placed at its top-left corner and drawn nearest.
//
// It reads texels from platform::Frame and glyph bits from the font table,
// and shares no code with the canvas or the overlap test.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace reference {

// Real-valued colour on the 0..255 scale.
struct Colour {
  double r = 0, g = 0, b = 0;
};

enum class Blend { Mask, Alpha };
enum class Sampling { Nearest, Bilinear };

// Straight (not premultiplied) RGBA, row-major, 4 bytes a texel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static Picture FromFrame(const platform::Frame& frame);
  // One glyph per character, 8 pixels apart; characters without a glyph
  // leave their cell clear.
  static Picture FromText(std::string_view text);
};

struct Pose {
  double x = 0, y = 0;
  double handle_x = 0, handle_y = 0;
  double rotation_deg = 0;
  double scale_x = 1, scale_y = 1;
};

struct Style {
  Blend blend = Blend::Mask;
  Sampling sampling = Sampling::Bilinear;
  int tint_r = 255, tint_g = 255, tint_b = 255;
};

// How far the canvas may be from an outcome, in whole levels per channel.
// A texel shown as it is (nearest sampling, a sample on a texel centre,
// text) allows one level of rounding, and none where nothing is rounded
// at all: the pixel untouched, or a texel of alpha 0 or 255, or a mask
// draw. A filtered mix between texel centres allows kMixLevels, the same
// one level: fixed-point positions and premultiplied texels fine enough to
// cost a small fraction of a level, on top of the rounding of the result.
inline constexpr double kTexelLevels = 1;
inline constexpr double kMixLevels = 1;

struct Outcome {
  Colour colour;
  double tolerance = 0;
};

// A few outcomes, none twice; kept inline, since every pixel of every
// sweep asks for them.
class Outcomes {
 public:
  Outcomes() = default;
  Outcomes(std::initializer_list<Outcome> outcomes) {
    for (const Outcome& outcome : outcomes) Add(outcome);
  }
  void Add(const Outcome& outcome);
  const Outcome* begin() const { return items_.data(); }
  const Outcome* end() const { return items_.data() + count_; }
  const Outcome& front() const { return items_[0]; }

 private:
  static constexpr int kMost = 18;  // two at each of nine points around a tie
  std::array<Outcome, kMost> items_{};
  int count_ = 0;
};

// Every result the rules allow for pixel (px, py), which showed `below`
// before the draw. Usually one. More than one where the rules leave a
// decision to rounding:
//   - the placement is computed inexactly (a turn other than a quarter
//     turn, or a scale other than a power of two) and the pixel centre
//     maps within kTie of a texel edge: the centre may fall on either side,
//     so either texel, or either of covered and not covered, is right;
//   - mask blending of a filtered sample whose alpha lies within kMixLevels
//     of the threshold between 127 and 128: drawn or not drawn.
Outcomes PixelOutcomes(const Picture& picture, const Pose& pose, const Style& style, int px, int py,
                                   const Colour& below);

// How far from a texel edge, in texels, a centre counts as on the edge.
inline constexpr double kTie = 1e-9;

// Whether the centre of pixel (px, py) lands on an opaque texel (nearest,
// alpha >= 128) of the placed picture. Either: on an edge as above.
enum class Cover { Clear, Opaque, Either };
Cover OpaqueCover(const Picture& picture, const Pose& pose, int px, int py);

// The screen box [x0, x1) x [y0, y1) outside which the placed picture
// covers no pixel centre, with a pixel to spare.
struct ScreenBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ScreenBox BoxOf(const Picture& picture, const Pose& pose);

// Whether two placed pictures share a pixel whose centre lands on an
// opaque texel of both. Either: only through pixels that are Either.
Cover ReferenceOverlap(const Picture& a, const Pose& pose_a, const Picture& b, const Pose& pose_b);

// A whole frame composed draw after draw, each pixel the first outcome of
// PixelOutcomes, kept as real numbers so errors do not build up.
class Renderer {
 public:
  Renderer(int width, int height, const Colour& fill);

  void Draw(const Picture& picture, const Pose& pose, const Style& style);
  const Colour& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

}  // namespace reference

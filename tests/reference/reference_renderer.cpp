/*
 * Works out in double precision what drawing a placed picture may do to each destination pixel,
 * and whether a pixel centre lands on an opaque texel. PixelOutcomes and OpaqueCover both map the
 * pixel centre back into the picture through TurnOf and ToPicture. AroundTies then probes that
 * point and, when the mapping is inexact and the point sits near a texel edge, eight neighbours
 * kTie away, so every answer that rounding allows is collected. BoxOf limits the pixels that
 * ReferenceOverlap and Renderer::Draw visit. Draw keeps the first outcome at each pixel, which
 * always comes from the centre itself.
 */
#include "reference/reference_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "platform/font.h"

namespace reference {

namespace {

// Cosine and sine of the placement's turn; quarter marks values set exactly, which MappingIsExact
// relies on.
struct Turn {
  double cosine = 1, sine = 0;
  bool quarter = true;  // a multiple of 90 degrees, worked out exactly
};

Turn TurnOf(double degrees) {
  // fmod keeps the sign, so -90 gives -90 and the next line makes it 270, which the exact cases
  // catch; 450 gives 90 and yields {0, 1, true}.
  double turn = std::fmod(degrees, 360.0);
  if (turn < 0) turn += 360.0;
  // cos(90 degrees) in floating point is not 0; a quarter turn is.
  if (turn == 0) return Turn{1, 0, true};
  if (turn == 90) return Turn{0, 1, true};
  if (turn == 180) return Turn{-1, 0, true};
  if (turn == 270) return Turn{0, -1, true};
  const double radians = turn * std::numbers::pi / 180.0;
  return Turn{std::cos(radians), std::sin(radians), false};
}

bool IsPowerOfTwo(double value) {
  int exponent = 0;
  // frexp returns a mantissa of magnitude in [0.5, 1), so it is exactly 0.5 only for powers of
  // two: 0.5 and -2 pass, while -1.5 gives 0.75 and fails. Zero is excluded separately, and
  // negative powers of two count.
  return value != 0 && std::abs(std::frexp(value, &exponent)) == 0.5;
}

// With a quarter turn and power-of-two scales, mapping a pixel centre of a
// placement on a fine grid (positions and handles are floats of modest
// size) makes no rounding at all, so a centre on an edge is exactly on it.
bool MappingIsExact(const Pose& pose, const Turn& turn) {
  return turn.quarter && IsPowerOfTwo(pose.scale_x) && IsPowerOfTwo(pose.scale_y);
}

struct Local {
  double x, y;
};

// screen = position + Turn * Scale * (local - handle), solved for local.
Local ToPicture(const Pose& pose, const Turn& turn, double screen_x, double screen_y) {
  // Rotates by the transpose of the forward turn used in BoxOf, then divides by scale. Example:
  // pose (50, 40), handle (11, 10), 90 degrees, scale 1, screen (52.5, 40.5) gives dx 2.5 and dy
  // 0.5, unturned (0.5, -2.5), and local (11.5, 7.5).
  const double dx = screen_x - pose.x;
  const double dy = screen_y - pose.y;
  const double unturned_x = turn.cosine * dx + turn.sine * dy;
  const double unturned_y = -turn.sine * dx + turn.cosine * dy;
  return Local{pose.handle_x + unturned_x / pose.scale_x, pose.handle_y + unturned_y / pose.scale_y};
}

bool Inside(const Picture& picture, double lx, double ly) {
  // Half-open: a centre at exactly width or height is outside.
  return lx >= 0 && lx < picture.width && ly >= 0 && ly < picture.height;
}

// True when the coordinate lies within kTie of an integer, which is a texel boundary.
bool NearTexelEdge(double coordinate) { return std::abs(coordinate - std::round(coordinate)) < kTie; }

struct Texel {
  double r = 0, g = 0, b = 0, a = 0;
};

Texel StraightTexel(const Picture& picture, int i, int j) {
  // No range check here; callers pass indices already known to be inside the picture.
  const std::uint8_t* t = &picture.rgba[(static_cast<std::size_t>(j) * picture.width + i) * 4];
  return Texel{double(t[0]), double(t[1]), double(t[2]), double(t[3])};
}

Texel PremultipliedTexel(const Picture& picture, int i, int j) {
  // Texels outside the picture read as all zero, giving bilinear sampling a transparent border.
  if (i < 0 || j < 0 || i >= picture.width || j >= picture.height) return Texel{};
  const Texel t = StraightTexel(picture, i, j);
  return Texel{t.r * t.a / 255, t.g * t.a / 255, t.b * t.a / 255, t.a};
}

Texel BilinearSample(const Picture& picture, double lx, double ly) {
  // Texel centres sit at i + 0.5, so the half shift makes floor pick the upper-left of the four.
  // Example: (3.75, 2.5) gives i0 3, fx 0.25, j0 2, fy 0, so the weights are 0.75 for t00 and 0.25
  // for t10.
  const double u = lx - 0.5;
  const double v = ly - 0.5;
  const double i = std::floor(u);
  const double j = std::floor(v);
  const double fx = u - i;
  const double fy = v - j;
  const int i0 = static_cast<int>(i);
  const int j0 = static_cast<int>(j);
  const Texel t00 = PremultipliedTexel(picture, i0, j0);
  const Texel t10 = PremultipliedTexel(picture, i0 + 1, j0);
  const Texel t01 = PremultipliedTexel(picture, i0, j0 + 1);
  const Texel t11 = PremultipliedTexel(picture, i0 + 1, j0 + 1);
  const double w00 = (1 - fx) * (1 - fy);
  const double w10 = fx * (1 - fy);
  const double w01 = (1 - fx) * fy;
  const double w11 = fx * fy;
  // A pointer to member lets one lambda blend each channel with the same four weights.
  auto mix = [&](double Texel::*channel) {
    return w00 * (t00.*channel) + w10 * (t10.*channel) + w01 * (t01.*channel) + w11 * (t11.*channel);
  };
  return Texel{mix(&Texel::r), mix(&Texel::g), mix(&Texel::b), mix(&Texel::a)};
}

// Nothing is drawn, so nothing is rounded and the tolerance is zero.
Outcome Untouched(const Colour& below) { return Outcome{below, 0}; }

Colour Tinted(const Style& style, double r, double g, double b) {
  // A tint of 255 leaves a channel as it is; lower values scale it down proportionally.
  return Colour{r * style.tint_r / 255, g * style.tint_g / 255, b * style.tint_b / 255};
}

// Premultiplied colour over what lies below.
Colour Over(const Style& style, const Texel& premultiplied, const Colour& below) {
  const Colour src = Tinted(style, premultiplied.r, premultiplied.g, premultiplied.b);
  // The source is already premultiplied, so only the destination is scaled by the remaining
  // coverage.
  const double keep = 1 - premultiplied.a / 255;
  return Colour{src.r + below.r * keep, src.g + below.g * keep, src.b + below.b * keep};
}

// One texel shown as it is.
Outcomes OneTexel(const Style& style, const Texel& straight, const Colour& below) {
  if (style.blend == Blend::Mask) {
    // Mask drawing replaces with the straight colour and has no rounding, hence tolerance zero.
    if (straight.a < 128) return {Untouched(below)};
    return {Outcome{Tinted(style, straight.r, straight.g, straight.b), 0}};
  }
  const Texel premultiplied{straight.r * straight.a / 255, straight.g * straight.a / 255,
                            straight.b * straight.a / 255, straight.a};
  // At alpha 0 or 255 premultiplying is exact, so the texel costs no rounding level.
  const bool whole = straight.a == 0 || straight.a == 255;
  return {Outcome{Over(style, premultiplied, below), whole ? 0 : kTexelLevels}};
}

Outcomes FilteredSample(const Style& style, const Texel& sample, const Colour& below) {
  // Under Mask blending, a sample alpha in [126.5, 128.5] may round to either side of 128, so both
  // outcomes are allowed. The one the exact value picks comes first, and that is the one Draw
  // keeps. Alpha is at least 126.5 wherever the division below is reached.
  if (style.blend == Blend::Alpha) return {Outcome{Over(style, sample, below), kMixLevels}};
  const bool drawn = sample.a >= 128;
  const bool on_threshold = std::abs(sample.a - 127.5) <= kMixLevels;
  if (!drawn && !on_threshold) return {Untouched(below)};
  const Outcome replaced{
      Tinted(style, sample.r * 255 / sample.a, sample.g * 255 / sample.a, sample.b * 255 / sample.a),
      kMixLevels};
  if (!on_threshold) return {replaced};
  if (drawn) return {replaced, Untouched(below)};
  return {Untouched(below), replaced};
}

// The outcome where the centre lands exactly at (lx, ly).
Outcomes OutcomesAt(const Picture& picture, const Style& style, double lx, double ly,
                                const Colour& below, bool exact_mapping) {
  // A centre outside the picture leaves the pixel as it was.
  if (!Inside(picture, lx, ly)) return {Untouched(below)};
  if (style.sampling == Sampling::Nearest) {
    // lx and ly are non-negative here, so truncation picks the same texel as floor.
    return OneTexel(style, StraightTexel(picture, static_cast<int>(lx), static_cast<int>(ly)), below);
  }
  const double u = lx - 0.5;
  const double v = ly - 0.5;
  // Exact equality is trusted only when the mapping makes no rounding.
  if (exact_mapping && u == std::floor(u) && v == std::floor(v)) {
    // A sample on a texel centre is that texel. Inexact arithmetic may put
    // a centre a hair off a texel centre: a mix, however slight.
    return OneTexel(style, StraightTexel(picture, static_cast<int>(u), static_cast<int>(v)), below);
  }
  return FilteredSample(style, BilinearSample(picture, lx, ly), below);
}

bool DegenerateScale(const Pose& pose) {
  // A zero or non-finite scale would make the division in ToPicture meaningless, so such poses
  // cover nothing.
  return pose.scale_x == 0 || pose.scale_y == 0 || !std::isfinite(pose.scale_x) || !std::isfinite(pose.scale_y);
}

// The centre itself first, then the points a rounding error away on each
// side, when the centre lies on an edge that inexact arithmetic may cross.
template <typename AtPoint>
void AroundTies(const Pose& pose, const Turn& turn, const Local& centre, AtPoint&& at_point) {
  // The centre is probed first, so its outcomes head the list.
  at_point(centre.x, centre.y);
  // Neighbours are needed only when inexact arithmetic could carry the centre across an edge on
  // either axis.
  if (MappingIsExact(pose, turn) || (!NearTexelEdge(centre.x) && !NearTexelEdge(centre.y))) return;
  for (const double dy : {-kTie, 0.0, kTie}) {
    for (const double dx : {-kTie, 0.0, kTie}) {
      if (dx != 0 || dy != 0) at_point(centre.x + dx, centre.y + dy);
    }
  }
}

}  // namespace

void Outcomes::Add(const Outcome& outcome) {
  // Outcomes match only when their tolerances are equal and their colours agree within 1e-6 per
  // channel; at most nine probe points with two outcomes each keep count_ within kMost.
  constexpr double kClose = 1e-6;
  for (const Outcome& seen : *this) {
    if (seen.tolerance == outcome.tolerance && std::abs(seen.colour.r - outcome.colour.r) < kClose &&
        std::abs(seen.colour.g - outcome.colour.g) < kClose && std::abs(seen.colour.b - outcome.colour.b) < kClose) {
      return;
    }
  }
  items_[static_cast<std::size_t>(count_++)] = outcome;
}

Picture Picture::FromFrame(const platform::Frame& frame) {
  Picture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  // Copies the frame's straight RGBA bytes unchanged.
  picture.rgba.assign(frame.rgba.begin(), frame.rgba.end());
  return picture;
}

Picture Picture::FromText(std::string_view text) {
  Picture picture;
  picture.width = platform::kGlyphWidth * static_cast<int>(text.size());
  picture.height = platform::kGlyphHeight;
  // Every channel starts at 255 (white ink), and only alpha is then set from the glyph bits.
  picture.rgba.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 255);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint8_t* rows = platform::GlyphRows(static_cast<unsigned char>(text[k]));
    for (int j = 0; j < platform::kGlyphHeight; ++j) {
      for (int i = 0; i < platform::kGlyphWidth; ++i) {
        // Bit 7 of a row byte is the glyph's leftmost column; a character with no glyph rows stays
        // clear.
        const bool lit = rows != nullptr && (rows[j] >> (7 - i)) & 1;
        const int x = static_cast<int>(k) * platform::kGlyphWidth + i;
        picture.rgba[(static_cast<std::size_t>(j) * picture.width + x) * 4 + 3] = lit ? 255 : 0;
      }
    }
  }
  return picture;
}

Outcomes PixelOutcomes(const Picture& picture, const Pose& pose, const Style& style, int px, int py,
                                   const Colour& below) {
  // A picture that is empty or has a degenerate scale leaves the pixel untouched, as a single
  // outcome.
  if (DegenerateScale(pose) || picture.width <= 0 || picture.height <= 0) return {Untouched(below)};
  const Turn turn = TurnOf(pose.rotation_deg);
  const Local centre = ToPicture(pose, turn, px + 0.5, py + 0.5);
  Outcomes outcomes;
  AroundTies(pose, turn, centre, [&](double lx, double ly) {
    for (const Outcome& outcome : OutcomesAt(picture, style, lx, ly, below, MappingIsExact(pose, turn))) {
      outcomes.Add(outcome);
    }
  });
  return outcomes;
}

Cover OpaqueCover(const Picture& picture, const Pose& pose, int px, int py) {
  // Opacity is judged by nearest sampling whatever the drawing style; probes that disagree make
  // the result Either.
  if (DegenerateScale(pose) || picture.width <= 0 || picture.height <= 0) return Cover::Clear;
  const Turn turn = TurnOf(pose.rotation_deg);
  const Local centre = ToPicture(pose, turn, px + 0.5, py + 0.5);
  bool any_opaque = false;
  bool any_clear = false;
  AroundTies(pose, turn, centre, [&](double lx, double ly) {
    const bool opaque = Inside(picture, lx, ly) &&
                        StraightTexel(picture, static_cast<int>(lx), static_cast<int>(ly)).a >= 128;
    (opaque ? any_opaque : any_clear) = true;
  });
  if (any_opaque && any_clear) return Cover::Either;
  return any_opaque ? Cover::Opaque : Cover::Clear;
}

ScreenBox BoxOf(const Picture& picture, const Pose& pose) {
  // An empty box makes every caller's loop run zero times.
  if (DegenerateScale(pose)) return ScreenBox{};
  const Turn turn = TurnOf(pose.rotation_deg);
  // The four picture corners are sent forward through the placement, and their screen bounds are
  // then widened by a pixel on each side.
  double min_x = HUGE_VAL, min_y = HUGE_VAL, max_x = -HUGE_VAL, max_y = -HUGE_VAL;
  for (const double cx : {0.0, double(picture.width)}) {
    for (const double cy : {0.0, double(picture.height)}) {
      const double dx = (cx - pose.handle_x) * pose.scale_x;
      const double dy = (cy - pose.handle_y) * pose.scale_y;
      const double sx = pose.x + turn.cosine * dx - turn.sine * dy;
      const double sy = pose.y + turn.sine * dx + turn.cosine * dy;
      min_x = std::min(min_x, sx), max_x = std::max(max_x, sx);
      min_y = std::min(min_y, sy), max_y = std::max(max_y, sy);
    }
  }
  return ScreenBox{static_cast<int>(std::floor(min_x)) - 1, static_cast<int>(std::floor(min_y)) - 1,
                   static_cast<int>(std::ceil(max_x)) + 1, static_cast<int>(std::ceil(max_y)) + 1};
}

Cover ReferenceOverlap(const Picture& a, const Pose& pose_a, const Picture& b, const Pose& pose_b) {
  const ScreenBox box_a = BoxOf(a, pose_a);
  const ScreenBox box_b = BoxOf(b, pose_b);
  bool maybe = false;
  // Only pixels inside both boxes can be covered by both pictures.
  for (int py = std::max(box_a.y0, box_b.y0); py < std::min(box_a.y1, box_b.y1); ++py) {
    for (int px = std::max(box_a.x0, box_b.x0); px < std::min(box_a.x1, box_b.x1); ++px) {
      const Cover cover_a = OpaqueCover(a, pose_a, px, py);
      // cover_b is worked out only when cover_a could still be opaque.
      if (cover_a == Cover::Clear) continue;
      const Cover cover_b = OpaqueCover(b, pose_b, px, py);
      if (cover_b == Cover::Clear) continue;
      // The first pixel that is certainly opaque in both settles the answer; a pixel that is
      // Either in either picture only sets maybe.
      if (cover_a == Cover::Opaque && cover_b == Cover::Opaque) return Cover::Opaque;
      maybe = true;
    }
  }
  return maybe ? Cover::Either : Cover::Clear;
}

Renderer::Renderer(int width, int height, const Colour& fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Renderer::Draw(const Picture& picture, const Pose& pose, const Style& style) {
  const ScreenBox box = BoxOf(picture, pose);
  // The box is clipped to the frame, so an off-screen pose draws nothing.
  for (int py = std::max(box.y0, 0); py < std::min(box.y1, height_); ++py) {
    for (int px = std::max(box.x0, 0); px < std::min(box.x1, width_); ++px) {
      Colour& pixel = pixels_[static_cast<std::size_t>(py) * width_ + px];
      // The current pixel serves as below, so successive draws compose in call order.
      pixel = PixelOutcomes(picture, pose, style, px, py, pixel).front().colour;
    }
  }
}

}  // namespace reference

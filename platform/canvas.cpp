#include "canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__) && !defined(PLATFORM_SCALAR_SAMPLER)
#define PLATFORM_SAMPLER_SSE2 1
#include <emmintrin.h>
#endif

#include "font.h"
#include "row_copy.h"
#include "texel_words.h"
#include "word_fill.h"

namespace platform {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// Far beyond any canvas, yet safe to convert to int and to add a picture
// size to.
constexpr double kCoordLimit = 1073741824.0;

int ClampToInt(double value) {
  return static_cast<int>(std::clamp(value, -kCoordLimit, kCoordLimit));
}

// Exact cosine and sine for the quarter turns, so that 90, 180, 270 and 360
// put pixel centres exactly where an unturned picture would.
void TurnCosSin(float degrees, double& cosine, double& sine) {
  double turn = std::fmod(static_cast<double>(degrees), 360.0);
  if (turn < 0.0) {
    turn += 360.0;
  }
  if (turn == 0.0) {
    cosine = 1.0, sine = 0.0;
  } else if (turn == 90.0) {
    cosine = 0.0, sine = 1.0;
  } else if (turn == 180.0) {
    cosine = -1.0, sine = 0.0;
  } else if (turn == 270.0) {
    cosine = 0.0, sine = -1.0;
  } else {
    const double radians = turn * (3.14159265358979323846 / 180.0);
    cosine = std::cos(radians);
    sine = std::sin(radians);
  }
}

bool IsFinite(const Placement& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.handle_x) && std::isfinite(p.handle_y) &&
         std::isfinite(p.rotation_deg) && std::isfinite(p.scale_x) && std::isfinite(p.scale_y);
}

// Keeps in [first, end) the steps k with 0 <= base + k * step < size,
// starting from estimates a, b of the two ends. The steps inside form one
// run (the expression is the one the pixel loops use, and it is monotone in
// k), so walking from near estimates finds it exactly; a non-empty result is
// exact whatever the estimates were.
void SettleAxis(double base, double step, int size, int a, int b, int& first, int& end) {
  auto inside = [&](int k) {
    const double local = base + k * step;
    return local >= 0.0 && local < size;
  };
  const int lo = first;
  const int hi = end;
  a = std::clamp(a, lo, hi);
  b = std::clamp(b, lo, hi);
  while (a < b && !inside(a)) ++a;
  while (a > lo && inside(a - 1)) --a;
  if (b < a) b = a;
  while (b > a && !inside(b - 1)) --b;
  while (b < hi && inside(b)) ++b;
  first = a;
  end = b;
}

// Estimates the ends by division; the estimate can be a step off at the
// edges, which SettleAxis corrects.
void NarrowAxis(double base, double step, int size, int& first, int& end) {
  if (step == 0.0) {
    const double local = base + first * step;
    if (!(local >= 0.0 && local < size)) {
      end = first;
    }
    return;
  }
  double from = 0.0;
  double to = 0.0;
  if (step > 0.0) {
    from = std::ceil(-base / step);
    to = std::ceil((size - base) / step);
  } else {
    from = std::floor((size - base) / step) + 1.0;
    to = std::floor(-base / step) + 1.0;
  }
  SettleAxis(base, step, size, ClampToInt(from), ClampToInt(to), first, end);
}

struct Target {
  std::uint32_t* pixels;
  int width;
  int height;
};

// The box of pixels a placed picture can touch, cut to the canvas.
struct Box {
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Box ClipBox(const InverseMap& map, const Target& target) {
  return Box{std::max(map.min_x, 0), std::max(map.min_y, 0), std::min(map.max_x, target.width),
             std::min(map.max_y, target.height)};
}

struct Tint {
  std::uint32_t r, g, b;
  bool white;
};

std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaqueBlack | (r << 16) | (g << 8) | b; }


// The alpha row writer takes its source as words in the final form and
// gives every pixel of a run the same arithmetic, a select rather than a
// branch, so the compiler vectorises it. The mask writers are explicitly
// vectorised in row_copy.

inline row_copy::RowTint RowTintOf(const Tint& tint) { return row_copy::RowTint{tint.r, tint.g, tint.b}; }

// Straight ARGB words over the pixels: c * tint * a + dst * (255 - a) * 255,
// over 65025 and rounded once. Alpha 0 gives the pixel back exactly and
// alpha 255 under white its own colour.
template <typename Words>
inline void BlendStraightRow(std::uint32_t* dst, int count, Words&& words, const Tint& tint) {
  const std::uint32_t tr = tint.r, tg = tint.g, tb = tint.b;
  for (int k = 0; k < count; ++k) {
    const std::uint32_t src = words(k);
    const std::uint32_t old = dst[k];
    const std::uint32_t a = src >> 24;
    const std::uint32_t keep = (255u - a) * 255u;
    // At most 255 * 255 * 255 + 255 * 65025: no overflow, and the division
    // by a constant becomes a multiply.
    auto out = [a, keep](std::uint32_t colour, std::uint32_t t, std::uint32_t below) {
      return (colour * t * a + below * keep + 32512u) / 65025u;
    };
    dst[k] = Pack(out((src >> 16) & 255u, tr, (old >> 16) & 255u), out((src >> 8) & 255u, tg, (old >> 8) & 255u),
                  out(src & 255u, tb, old & 255u));
  }
}

// `all_drawn` says that every word of a mask row is drawn.
template <BlendMode kMode>
inline void WriteRow(std::uint32_t* dst, int count, const std::uint32_t* words, const Tint& tint,
                     bool all_drawn = false) {
  if constexpr (kMode == BlendMode::Alpha) {
    BlendStraightRow(dst, count, [words](int k) { return words[k]; }, tint);
  } else if (all_drawn && tint.white) {
    row_copy::Best().copy_words(dst, words, count);
  } else {
    row_copy::Best().replace_words(dst, words, count, RowTintOf(tint));
  }
}

struct Texels {
  const std::uint8_t* rgba;  // straight, at the view's first texel
  int width;
  int height;
  int stride;  // texels from one row to the next
  const std::uint8_t* opaque_rows;  // per row, every texel alpha >= 128 (may be null)
  // The frame's premultiplied lanes at the view's first texel, set only for
  // draws that mix between texel centres.
  const std::int16_t* wide = nullptr;
  std::ptrdiff_t wide_stride = 0;  // lanes from one row to the next

  bool RowOpaque(int j) const { return opaque_rows != nullptr && opaque_rows[j] != 0; }

  const std::uint8_t* Straight(int i, int j) const {
    return rgba + (static_cast<std::size_t>(j) * stride + i) * 4;
  }
  // Texel (i, j) and (i + 1, j) side by side; i and j may be -1 and the
  // texels beyond the view are transparent, so a quad needs no bounds test.
  const std::int16_t* Wide(int i, int j) const { return wide + j * wide_stride + i * 4; }
};

// A straight channel times its alpha, in 1/128 of a level and rounded:
// c * a * 128 / 255, at most 32640, so it fits a signed 16-bit lane and a
// mix of four stays well inside 32 bits.
inline std::int16_t WideChannel(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::int16_t>((c * a * 256u + 255u) / 510u);
}

// `count` straight texels as premultiplied lanes b, g, r, a (the order of
// an ARGB word's bytes in memory, so blends need no shuffles) into
// out[4 .. 4 * count + 4), with a transparent texel before and after.
void WidenRow(const std::uint8_t* rgba, int count, std::int16_t* out) {
  std::fill(out, out + 4, std::int16_t{0});
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* texel = rgba + static_cast<std::size_t>(i) * 4;
    std::int16_t* lanes = out + static_cast<std::size_t>(i + 1) * 4;
    const std::uint32_t a = texel[3];
    lanes[0] = WideChannel(texel[2], a);
    lanes[1] = WideChannel(texel[1], a);
    lanes[2] = WideChannel(texel[0], a);
    lanes[3] = static_cast<std::int16_t>(a * 128u);
  }
  std::fill(out + static_cast<std::size_t>(count + 1) * 4, out + static_cast<std::size_t>(count + 2) * 4,
            std::int16_t{0});
}

// The frame's premultiplied table, built on the first draw that mixes
// between its texel centres: frames only ever drawn whole or nearest never
// pay for it.
const Frame::Premultiplied& PremultipliedOf(const Frame& frame) {
  if (!frame.premultiplied) {
    auto table = std::make_shared<Frame::Premultiplied>();
    table->stride = frame.width + 2;
    const std::size_t row = static_cast<std::size_t>(table->stride) * 4;
    table->lanes.resize(row * static_cast<std::size_t>(frame.height + 2));  // the rows above and below stay zero
    for (int y = 0; y < frame.height; ++y) {
      WidenRow(&frame.rgba[static_cast<std::size_t>(y) * frame.width * 4], frame.width,
               &table->lanes[static_cast<std::size_t>(y + 1) * row]);
    }
    frame.premultiplied = std::move(table);
  }
  return *frame.premultiplied;
}

// A bilinear sample position in 1/4096 of a texel: the four texels
// (i, j) .. (i + 1, j + 1) weighted by the fractions fx, fy of the second.
// At 1/256 a sample at the sharpest edge could be half a level off.
struct Bilinear {
  int i, j;
  std::uint32_t fx, fy;
};

constexpr int kFractionBits = 12;
constexpr std::int32_t kWhole = 1 << kFractionBits;

// Texel centres sit at (i + 0.5, j + 0.5). Positions go to the nearest
// 1/4096 of a texel: truncating would lean every sample toward the texel
// on its left and above. Inside a covered span the local coordinates are
// >= 0, so truncation is the floor.
int FixedTexel(double local) { return static_cast<int>((local + 0.5) * kWhole + 0.5); }

// The same position in 32.32 fixed point; shifted down to 1/4096 it equals
// FixedTexel.
std::int64_t FixedPoint32(double local) {
  return static_cast<std::int64_t>((local + 0.5) * 4294967296.0 + 524288.0);
}

Bilinear BilinearAt(double lx, double ly) {
  const int qx = FixedTexel(lx);
  const int qy = FixedTexel(ly);
  return Bilinear{(qx >> kFractionBits) - 1, (qy >> kFractionBits) - 1, static_cast<std::uint32_t>(qx & (kWhole - 1)),
                  static_cast<std::uint32_t>(qy & (kWhole - 1))};
}

// Weights in 1/4096 that sum to exactly 4096, so an opaque area stays
// opaque; each lies in [0, 4096] (w11 never exceeds fx or fy, and w00 is
// (4096 - fx)(4096 - fy) / 4096 rounded the same way), so none wraps.
struct Weights {
  std::int32_t w00, w10, w01, w11;
};

inline Weights WeightsOf(std::uint32_t fx, std::uint32_t fy) {
  const auto x = static_cast<std::int32_t>(fx);
  const auto y = static_cast<std::int32_t>(fy);
  const std::int32_t w11 = (x * y + kWhole / 2) >> kFractionBits;
  return Weights{kWhole + w11 - x - y, x - w11, y - w11, w11};
}

// A mixed sample: the premultiplied b, g, r, a in 32-bit lanes, each the
// level times 2^19 (128 from the lanes, 4096 from the weights), unrounded.
// A mixed alpha of 127.5 levels: mask blending draws from here up.
constexpr std::int32_t kMaskThreshold = 255 << 18;
// From a mixed lane to a fraction of full scale.
constexpr float kMixScale = 1.0f / (255.0f * 524288.0f);

// The drawing colour, for the blends of mixed samples.
struct MixTint {
  float scaled[3];  // tint * kMixScale, for alpha blending; b, g, r
  float levels[3];  // tint, for mask blending; b, g, r
};

MixTint MixTintOf(const Tint& tint) {
  const float t[3] = {static_cast<float>(tint.b), static_cast<float>(tint.g), static_cast<float>(tint.r)};
  return MixTint{{t[0] * kMixScale, t[1] * kMixScale, t[2] * kMixScale}, {t[0], t[1], t[2]}};
}

// The per-pixel mix and the blends of a mix, in SSE2 where the machine has
// it (every x86-64 does) and in plain integers and floats elsewhere. Both
// do the same operations in the same order (the mix exactly in integers,
// the blends in IEEE single precision with no contraction), so they give
// the same pixels bit for bit.
#if defined(PLATFORM_SAMPLER_SSE2)

using Mix = __m128i;

struct PairWeights {
  __m128i left, right;  // (w00, w01) and (w10, w11) in every pair of 16-bit lanes
};

inline __m128i PairLanes(std::int32_t low, std::int32_t high) {
  return _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16)));
}

inline PairWeights PairsOf(const Weights& w) { return PairWeights{PairLanes(w.w00, w.w01), PairLanes(w.w10, w.w11)}; }

inline __m128i LoadLanes(const std::int16_t* lanes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)); }

inline bool Transparent(__m128i top, __m128i bottom) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), _mm_setzero_si128())) == 0xFFFF;
}

// Interleaving the two rows pairs each texel with the one below it, (b00,
// b01, g00, g01, ...), so one multiply-add weighs a column of the quad. The
// sums are exact integers, so their order does not matter.
inline __m128i MixLanes(__m128i top, __m128i bottom, __m128i left, __m128i right) {
  return _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), left),
                       _mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), right));
}

// False, leaving `mix` alone, when all four texels are transparent.
inline bool MixQuad(const std::int16_t* top, const std::int16_t* bottom, const PairWeights& w, Mix& mix) {
  const __m128i t = LoadLanes(top);
  const __m128i b = LoadLanes(bottom);
  if (Transparent(t, b)) {
    return false;
  }
  mix = MixLanes(t, b, w.left, w.right);
  return true;
}

inline std::int32_t MixAlpha(const Mix& mix) { return _mm_cvtsi128_si32(_mm_shuffle_epi32(mix, 0xFF)); }

// Truncated lanes b, g, r (and x) to an opaque ARGB word, each held to
// 0..255.
inline std::uint32_t PackTruncated(__m128i v) {
  v = _mm_packs_epi32(v, v);
  v = _mm_packus_epi16(v, v);
  return (static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)) & 0xFFFFFFu) | kOpaqueBlack;
}

inline std::uint32_t PackLanes(__m128 lanes) { return PackTruncated(_mm_cvttps_epi32(lanes)); }

// src * tint + dst * (1 - a) in float lanes, truncated: `below` holds the
// pixel's b, g, r, a, `scaled` the tint times kMixScale (0 for alpha, whose
// lane is not kept).
inline __m128i BlendedLanes(const Mix& mix, __m128 below, __m128 scaled) {
  const __m128 m = _mm_cvtepi32_ps(mix);
  const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_shuffle_ps(m, m, 0xFF), _mm_set1_ps(kMixScale)));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m, scaled), _mm_mul_ps(below, keep)), _mm_set1_ps(0.5f)));
}

inline __m128 ScaledTint(const MixTint& tint) { return _mm_setr_ps(tint.scaled[0], tint.scaled[1], tint.scaled[2], 0.0f); }

// src * tint + dst * (1 - a), rounded once. A zero mix gives dst exactly.
inline std::uint32_t BlendMix(const Mix& mix, std::uint32_t old, const MixTint& tint) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgra = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(old)), zero), zero);
  return PackTruncated(BlendedLanes(mix, _mm_cvtepi32_ps(bgra), ScaledTint(tint)));
}

// The straight colour of a mix times the tint, rounded once.
inline std::uint32_t StraightOfMix(const Mix& mix, const MixTint& tint) {
  const __m128 m = _mm_cvtepi32_ps(mix);
  const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(m, m, 0xFF));
  const __m128 levels = _mm_setr_ps(tint.levels[0], tint.levels[1], tint.levels[2], 0.0f);
  return PackLanes(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(m, inverse), levels), _mm_set1_ps(0.5f)));
}

#else

struct Mix {
  std::int32_t lane[4];
};

using PairWeights = Weights;
inline PairWeights PairsOf(const Weights& w) { return w; }

inline bool MixQuad(const std::int16_t* top, const std::int16_t* bottom, const PairWeights& w, Mix& mix) {
  int any = 0;
  for (int k = 0; k < 8; ++k) any |= top[k] | bottom[k];
  if (any == 0) {
    return false;
  }
  // Column by column, as the SSE2 multiply-adds pair them.
  for (int c = 0; c < 4; ++c) {
    mix.lane[c] = (top[c] * w.w00 + bottom[c] * w.w01) + (top[4 + c] * w.w10 + bottom[4 + c] * w.w11);
  }
  return true;
}

inline std::int32_t MixAlpha(const Mix& mix) { return mix.lane[3]; }

// What cvttps and the saturating packs make of a lane.
inline std::uint32_t LaneLevel(float value) {
  return static_cast<std::uint32_t>(std::clamp(static_cast<int>(value), 0, 255));
}

inline std::uint32_t BlendMix(const Mix& mix, std::uint32_t old, const MixTint& tint) {
  const float m[4] = {static_cast<float>(mix.lane[0]), static_cast<float>(mix.lane[1]),
                      static_cast<float>(mix.lane[2]), static_cast<float>(mix.lane[3])};
  const float keep = 1.0f - m[3] * kMixScale;
  const float below[3] = {static_cast<float>(old & 255u), static_cast<float>((old >> 8) & 255u),
                          static_cast<float>((old >> 16) & 255u)};
  std::uint32_t out[3];
  for (int c = 0; c < 3; ++c) {
    const float product = m[c] * tint.scaled[c];
    const float kept = below[c] * keep;
    out[c] = LaneLevel((product + kept) + 0.5f);
  }
  return Pack(out[2], out[1], out[0]);
}

inline std::uint32_t StraightOfMix(const Mix& mix, const MixTint& tint) {
  const float inverse = 1.0f / static_cast<float>(mix.lane[3]);
  std::uint32_t out[3];
  for (int c = 0; c < 3; ++c) {
    const float straight = static_cast<float>(mix.lane[c]) * inverse;
    out[c] = LaneLevel(straight * tint.levels[c] + 0.5f);
  }
  return Pack(out[2], out[1], out[0]);
}

#endif

// How a turned draw's sample positions, in 32.32 fixed point, step from
// one pixel to the next along a row. Stepping needs no per-pixel
// expression; coverage does, and the spans already hold it.
struct TurnedSteps {
  std::int64_t step_x, step_y;
  int last_i, last_j;  // the last texel column and row of the view
};

// The sample at a stepped position. Covered centres lie inside the
// picture, so the quad starts in [-1, size - 1]; the clamp only guards the
// padded table against a stepping error at an edge.
inline Bilinear TurnedSample(std::int64_t x, std::int64_t y, int last_i, int last_j) {
  return Bilinear{std::clamp(static_cast<int>(x >> 32) - 1, -1, last_i),
                  std::clamp(static_cast<int>(y >> 32) - 1, -1, last_j),
                  static_cast<std::uint32_t>((x >> 20) & (kWhole - 1)),
                  static_cast<std::uint32_t>((y >> 20) & (kWhole - 1))};
}

// Alpha-blends the filtered samples of `count` pixels from position (x, y),
// one pixel at a time. A wholly transparent quad leaves its pixel as it is,
// unread.
void BlendTurnedEach(std::uint32_t* dst, int count, const Texels& texels, std::int64_t x, std::int64_t y,
                     const TurnedSteps& steps, const MixTint& tint) {
  for (int k = 0; k < count; ++k) {
    const Bilinear at = TurnedSample(x, y, steps.last_i, steps.last_j);
    x += steps.step_x;
    y += steps.step_y;
    const std::int16_t* top = texels.Wide(at.i, at.j);
    Mix mix;
    if (MixQuad(top, top + texels.wide_stride, PairsOf(WeightsOf(at.fx, at.fy)), mix)) {
      dst[k] = BlendMix(mix, dst[k], tint);
    }
  }
}

#if defined(PLATFORM_SAMPLER_SSE2)

// Four pixels a step: positions stepped in 64-bit lanes, the four quads'
// texel offsets and weights worked out side by side in 32-bit lanes, one
// blend pass and one store for the four. Every pixel gets the arithmetic of
// BlendTurnedEach lane for lane (exact integers, then the same float
// operations in the same order), so the pixels are the same bit for bit.
// The offsets are formed in 16-bit lanes; tables too wide or tall for that
// take BlendTurnedEach.
class TurnedBlender {
 public:
  static constexpr int kGroup = 4;

  TurnedBlender(const Texels& texels, const MixTint& tint, const TurnedSteps& steps)
      : x_steps_(Steps(steps.step_x)),
        y_steps_(Steps(steps.step_y)),
        wide_(texels.wide),
        wide_stride_(texels.wide_stride),
        usable_(texels.wide_stride <= 32767 && steps.last_i < 32767 && steps.last_j < 32767),
        last_texel_(_mm_setr_epi16(Lane(steps.last_i), Lane(steps.last_i), Lane(steps.last_i), Lane(steps.last_i),
                                   Lane(steps.last_j), Lane(steps.last_j), Lane(steps.last_j), Lane(steps.last_j))),
        offset_factors_(PairLanes(4, static_cast<std::int32_t>(texels.wide_stride))),
        scaled_(ScaledTint(tint)) {}

  bool Usable() const { return usable_; }

  // The span from position (x, y), stepping as `steps` said.
  void Blend(std::uint32_t* dst, int count, std::int64_t x, std::int64_t y) const {
    // Pixels k and k + 1 in one register, k + 2 and k + 3 in the other.
    __m128i x01 = _mm_add_epi64(_mm_set1_epi64x(x), x_steps_.first);
    __m128i x23 = _mm_add_epi64(x01, x_steps_.pair);
    __m128i y01 = _mm_add_epi64(_mm_set1_epi64x(y), y_steps_.first);
    __m128i y23 = _mm_add_epi64(y01, y_steps_.pair);
    const __m128i step_x = x_steps_.group;
    const __m128i step_y = y_steps_.group;
    for (int k = 0; k < count; k += kGroup) {
      // x >> 20 fits 32 bits in any table this takes, and its low 32 bits
      // are bits 20..51 of x whichever way the shift fills.
      const __m128i qx = LowHalves(_mm_srli_epi64(x01, 20), _mm_srli_epi64(x23, 20));
      const __m128i qy = LowHalves(_mm_srli_epi64(y01, 20), _mm_srli_epi64(y23, 20));
      x01 = _mm_add_epi64(x01, step_x);
      x23 = _mm_add_epi64(x23, step_x);
      y01 = _mm_add_epi64(y01, step_y);
      y23 = _mm_add_epi64(y23, step_y);
      const int pixels = std::min(kGroup, count - k);
      BlendGroup(dst + k, pixels, qx, qy);
    }
  }

 private:
  static std::int16_t Lane(int value) { return static_cast<std::int16_t>(value); }

  // One axis's steps in 64-bit lanes: to the first two pixels (0 and one
  // step), from those to the next two, and from one group to the next.
  struct LaneSteps {
    __m128i first, pair, group;
  };
  static LaneSteps Steps(std::int64_t step) {
    return LaneSteps{_mm_set_epi64x(step, 0), _mm_set1_epi64x(Times(step, 2)), _mm_set1_epi64x(Times(step, kGroup))};
  }
  // Wrapping, as the lane adds wrap: a step this large only ever reaches
  // lanes past the span.
  static std::int64_t Times(std::int64_t step, unsigned factor) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(step) * factor);
  }

  // The low 32 bits of each 64-bit lane of a and b: a0, a1, b0, b1.
  static __m128i LowHalves(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }

  // The two texel rows of each lane's quad, the first texel pair of each at
  // the lane's offset.
  struct Quads {
    __m128i top[kGroup], bottom[kGroup];
  };

  template <int kLane>
  __m128i MixOfLane(const Quads& quads, __m128i left, __m128i right) const {
    return MixLanes(quads.top[kLane], quads.bottom[kLane], _mm_shuffle_epi32(left, kLane * 0x55),
                    _mm_shuffle_epi32(right, kLane * 0x55));
  }

  // `pixels` (1 to 4) pixels at positions qx, qy in 1/4096 of a texel.
  void BlendGroup(std::uint32_t* dst, int pixels, __m128i qx, __m128i qy) const {
    const __m128i one = _mm_set1_epi32(1);
    // Quad corners, saturated to 16 bits and then clamped as TurnedSample
    // clamps (the saturation cannot pass a clamp bound).
    const __m128i corners = _mm_packs_epi32(_mm_sub_epi32(_mm_srai_epi32(qx, kFractionBits), one),
                                            _mm_sub_epi32(_mm_srai_epi32(qy, kFractionBits), one));
    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(corners, _mm_set1_epi16(-1)), last_texel_);
    alignas(16) std::int32_t offsets[kGroup];
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets),
                    _mm_madd_epi16(_mm_unpacklo_epi16(clamped, _mm_srli_si128(clamped, 8)), offset_factors_));
    Quads quads;
    for (int lane = 0; lane < kGroup; ++lane) {
      const std::int16_t* top = wide_ + offsets[lane];
      quads.top[lane] = LoadLanes(top);
      quads.bottom[lane] = LoadLanes(top + wide_stride_);
    }
    // Saturating packs keep a lane nonzero exactly when it was: 32-bit lane
    // k of `lit` is zero where quad k is wholly transparent.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lit = _mm_packs_epi16(
        _mm_packs_epi32(_mm_or_si128(quads.top[0], quads.bottom[0]), _mm_or_si128(quads.top[1], quads.bottom[1])),
        _mm_packs_epi32(_mm_or_si128(quads.top[2], quads.bottom[2]), _mm_or_si128(quads.top[3], quads.bottom[3])));
    const __m128i kept = _mm_cmpeq_epi32(lit, zero);
    const int past_span = (0xF << pixels) & 0xF;  // lanes past the span are not written
    if ((_mm_movemask_ps(_mm_castsi128_ps(kept)) | past_span) == 0xF) {
      return;  // a transparent corner: nothing read, nothing written
    }
    // WeightsOf in four lanes; fx * fy as a multiply-add of (fx, 0) by (fy, 0).
    const __m128i fraction = _mm_set1_epi32(kWhole - 1);
    const __m128i fx = _mm_and_si128(qx, fraction);
    const __m128i fy = _mm_and_si128(qy, fraction);
    const __m128i w11 =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(fx, fy), _mm_set1_epi32(kWhole / 2)), kFractionBits);
    const __m128i w00 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(kWhole), w11), fx), fy);
    const __m128i left = _mm_or_si128(w00, _mm_slli_epi32(_mm_sub_epi32(fy, w11), 16));
    const __m128i right = _mm_or_si128(_mm_sub_epi32(fx, w11), _mm_slli_epi32(w11, 16));
    const __m128i mix0 = MixOfLane<0>(quads, left, right);
    const __m128i mix1 = MixOfLane<1>(quads, left, right);
    const __m128i mix2 = MixOfLane<2>(quads, left, right);
    const __m128i mix3 = MixOfLane<3>(quads, left, right);
    const __m128i old = LoadPixels(dst, pixels);
    const __m128i low = _mm_unpacklo_epi8(old, zero);
    const __m128i high = _mm_unpackhi_epi8(old, zero);
    const __m128i v0 = BlendedLanes(mix0, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), scaled_);
    const __m128i v1 = BlendedLanes(mix1, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), scaled_);
    const __m128i v2 = BlendedLanes(mix2, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), scaled_);
    const __m128i v3 = BlendedLanes(mix3, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), scaled_);
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3)),
                                         _mm_set1_epi32(static_cast<int>(kOpaqueBlack)));
    // A transparent quad's pixel stays as it was, alpha included.
    StorePixels(dst, pixels, _mm_or_si128(_mm_and_si128(kept, old), _mm_andnot_si128(kept, blended)));
  }

  // The first `pixels` (1 to 4) words at dst in the low lanes, zero above:
  // loads no wider than the span, so a span's end at the end of the canvas
  // reads nothing past it.
  static __m128i LoadPixels(const std::uint32_t* dst, int pixels) {
    const auto* at = reinterpret_cast<const __m128i*>(dst);
    switch (pixels) {
      case 1:
        return _mm_cvtsi32_si128(static_cast<int>(dst[0]));
      case 2:
        return _mm_loadl_epi64(at);
      case 3:
        return _mm_unpacklo_epi64(_mm_loadl_epi64(at), _mm_cvtsi32_si128(static_cast<int>(dst[2])));
      default:
        return _mm_loadu_si128(at);
    }
  }

  static void StorePixels(std::uint32_t* dst, int pixels, __m128i words) {
    auto* at = reinterpret_cast<__m128i*>(dst);
    switch (pixels) {
      case 1:
        dst[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(words));
        break;
      case 2:
        _mm_storel_epi64(at, words);
        break;
      case 3:
        _mm_storel_epi64(at, words);
        dst[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(words, 8)));
        break;
      default:
        _mm_storeu_si128(at, words);
    }
  }

  LaneSteps x_steps_, y_steps_;
  const std::int16_t* wide_;
  std::ptrdiff_t wide_stride_;
  bool usable_;
  __m128i last_texel_;
  __m128i offset_factors_;
  __m128 scaled_;
};

#endif

// Alpha-blends the filtered samples of turned spans: four pixels a step
// where SSE2 can, one at a time elsewhere.
class TurnedSpans {
 public:
  TurnedSpans(const Texels& texels, const MixTint& tint, const TurnedSteps& steps)
      : texels_(texels),
        tint_(tint),
        steps_(steps)
#if defined(PLATFORM_SAMPLER_SSE2)
        ,
        fours_(texels, tint, steps)
#endif
  {
  }

  // The span of `count` pixels from position (x, y).
  void Blend(std::uint32_t* dst, int count, std::int64_t x, std::int64_t y) const {
#if defined(PLATFORM_SAMPLER_SSE2)
    if (fours_.Usable()) {
      fours_.Blend(dst, count, x, y);
      return;
    }
#endif
    BlendTurnedEach(dst, count, texels_, x, y, steps_, tint_);
  }

 private:
  const Texels& texels_;
  const MixTint& tint_;
  TurnedSteps steps_;
#if defined(PLATFORM_SAMPLER_SSE2)
  TurnedBlender fours_;
#endif
};

// The word mask blending writes for a mix: its straight colour times the
// tint with the top bit set where the mixed alpha reaches 127.5 levels,
// zero where it does not. Dividing the unrounded mix is accurate; dividing
// a mix rounded to levels would multiply its rounding by up to two.
inline std::uint32_t MaskWordOfMix(const Mix& mix, const MixTint& tint) {
  if (MixAlpha(mix) < kMaskThreshold) {
    return 0;
  }
  return StraightOfMix(mix, tint);
}

// A straight ARGB word times the tint, its top byte kept.
inline std::uint32_t TintWord(std::uint32_t word, const Tint& tint) {
  if (tint.white) {
    return word;
  }
  return (word & 0xFF000000u) | (Div255(((word >> 16) & 255u) * tint.r) << 16) |
         (Div255(((word >> 8) & 255u) * tint.g) << 8) | Div255((word & 255u) * tint.b);
}

constexpr Tint kWhite{255, 255, 255, true};

// The word mask blending writes for a filtered sample, tinted. A sample
// that falls on a texel centre is that texel, so an aligned picture shows
// exactly the colours it was made with.
inline std::uint32_t FilteredMaskWord(const Texels& texels, const Bilinear& at, const PairWeights& weights,
                                      const Tint& tint, const MixTint& mix_tint) {
  if (at.fx == 0 && at.fy == 0 && at.i >= 0 && at.j >= 0) {
    return TintWord(RgbaToArgb(LoadRgba(texels.Straight(at.i, at.j))), tint);
  }
  const std::int16_t* top = texels.Wide(at.i, at.j);
  Mix mix;
  if (!MixQuad(top, top + texels.wide_stride, weights, mix)) {
    return 0;
  }
  return MaskWordOfMix(mix, mix_tint);
}

// The word a nearest sample writes: the straight texel, whose alpha says
// how much of it is drawn.
inline std::uint32_t NearestWord(const Texels& texels, int i, int j) {
  return RgbaToArgb(LoadRgba(texels.Straight(i, j)));
}

// Samples are worked out into a short buffer and then written in one pass.
constexpr int kChunk = 64;

// Whether a straight word changes the pixel it is written to.
template <BlendMode kMode>
inline bool Shows(std::uint32_t word) {
  if constexpr (kMode == BlendMode::Alpha) {
    return (word >> 24) != 0;
  } else {
    return (word >> 31) != 0;
  }
}

// Writes a chunk of words from its first to its last that shows: a turned
// picture's rows begin and end in transparent corners, and leaving those
// pixels unread saves most of what they cost.
template <BlendMode kMode>
inline void WriteShown(std::uint32_t* dst, const std::uint32_t* words, int count, const Tint& tint) {
  int from = 0;
  while (from < count && !Shows<kMode>(words[from])) ++from;
  int to = count;
  while (to > from && !Shows<kMode>(words[to - 1])) --to;
  if (from < to) {
    WriteRow<kMode>(dst + from, to - from, words + from, tint);
  }
}

// Where a turned row's pixel centres cross the edges of the picture along
// one axis, as a line in the row: the same estimates RowSpans starts from.
struct EdgeLine {
  double start, per_row, across, step;

  EdgeLine(double origin, double row_step, double pixel_step, int size)
      : start(-origin / pixel_step), per_row(-row_step / pixel_step), across(size / pixel_step), step(pixel_step) {}

  // The estimated first and end pixel of row py; false where the edges lie
  // too far out to estimate by truncation.
  bool Estimate(int py, int& from, int& to) const {
    const double edge = start + py * per_row;
    const double far_edge = edge + across;
    if (!(std::abs(edge) < kCoordLimit && std::abs(far_edge) < kCoordLimit)) {
      return false;
    }
    const int near_cut = static_cast<int>(edge);
    const int far_cut = static_cast<int>(far_edge);
    if (step > 0.0) {
      from = near_cut + (near_cut < edge);
      to = far_cut + (far_cut < far_edge);
    } else {
      from = far_cut - (far_cut > far_edge) + 1;
      to = near_cut - (near_cut > edge) + 1;
    }
    return true;
  }
};

// Each covered span of a row, with the local coordinates of its first pixel.
// A turned row's span is where both axes' runs meet, a run itself; where
// the estimates of its ends already hold under the per-pixel test (the
// expression the pixel loops use), that is the span RowSpans settles to,
// found with four tests of both axes instead of two settles. Rows whose
// estimates do not hold, and pictures turned by a quarter, are settled by
// RowSpans.
template <typename PerSpan>
void ForEachSpan(const InverseMap& map, const Box& box, int width, int height, PerSpan&& per_span) {
  const RowSpans spans(map, width, height);
  const bool estimated = !map.degenerate && map.ux != 0.0 && map.uy != 0.0;
  const EdgeLine along_x(map.ox + 0.5 * map.vx + 0.5 * map.ux, map.vx, estimated ? map.ux : 1.0, width);
  const EdgeLine along_y(map.oy + 0.5 * map.vy + 0.5 * map.uy, map.vy, estimated ? map.uy : 1.0, height);
  for (int py = box.y0; py < box.y1; ++py) {
    const double rx = map.RowX(py);
    const double ry = map.RowY(py);
    if (estimated) {
      auto inside = [&](int k) {
        const double lx = rx + k * map.ux;
        const double ly = ry + k * map.uy;
        return lx >= 0.0 && lx < width && ly >= 0.0 && ly < height;
      };
      int from_x = 0, to_x = 0, from_y = 0, to_y = 0;
      if (along_x.Estimate(py, from_x, to_x) && along_y.Estimate(py, from_y, to_y)) {
        const int a = std::max({from_x, from_y, box.x0});
        const int b = std::min({to_x, to_y, box.x1});
        if (a < b && inside(a) && inside(b - 1) && (a == box.x0 || !inside(a - 1)) && (b == box.x1 || !inside(b))) {
          per_span(py, a, b, rx, ry);
          continue;
        }
      }
    }
    int first = box.x0;
    int end = box.x1;
    spans.Narrow(py, first, end);
    if (first < end) {
      per_span(py, first, end, rx, ry);
    }
  }
}

// The filtered samples at count positions from position(k), asked for in
// the order k = 0, 1, ..., written over
// dst[0, count): alpha blending from the unrounded mixes, mask blending as
// tinted words. Pixels whose samples show nothing are left unread (mask
// blending: those before the first and after the last that shows): a turned
// picture's rows begin and end in transparent corners.
template <BlendMode kMode, typename Position, typename WeightsAt>
inline void WriteFiltered(std::uint32_t* dst, const Texels& texels, int count, Position&& position,
                          WeightsAt&& weights_at, const Tint& tint, const MixTint& mix_tint) {
  if constexpr (kMode == BlendMode::Alpha) {
    // A wholly transparent quad leaves its pixel as it is, unread.
    for (int k = 0; k < count; ++k) {
      const Bilinear at = position(k);
      const std::int16_t* top = texels.Wide(at.i, at.j);
      Mix mix;
      if (MixQuad(top, top + texels.wide_stride, weights_at(at), mix)) {
        dst[k] = BlendMix(mix, dst[k], mix_tint);
      }
    }
  } else {
    std::uint32_t words[kChunk];
    for (int k = 0; k < count; ++k) {
      const Bilinear at = position(k);
      words[k] = FilteredMaskWord(texels, at, weights_at(at), tint, mix_tint);
    }
    WriteShown<kMode>(dst, words, count, kWhite);
  }
}

// Each covered span of an unturned, unscaled picture's rows. A row's local
// x then does not depend on the row (vx is zero) nor its local y on the
// column (uy is zero), so every row covers the same columns, narrowed once
// here, and a row is covered wholly or not at all. ForEachSpan's narrowing
// of every row took about a sixth of a whole-row background draw.
template <typename PerSpan>
void ForEachUnturnedSpan(const InverseMap& map, const Box& box, int width, int height, PerSpan&& per_span) {
  if (map.vx != 0.0 || map.uy != 0.0) {
    ForEachSpan(map, box, width, height, per_span);
    return;
  }
  int first = box.x0;
  int end = box.x1;
  NarrowAxis(map.RowX(box.y0), map.ux, width, first, end);
  if (first >= end) {
    return;
  }
  for (int py = box.y0; py < box.y1; ++py) {
    const double ry = map.RowY(py);
    const double local_y = ry + first * map.uy;
    if (local_y >= 0.0 && local_y < height) {
      per_span(py, first, end, map.RowX(py), ry);
    }
  }
}

// Unturned, unscaled, and every pixel centre on a texel centre (or nearest
// sampling): one texel per pixel, walked along the row. A filtered sample on
// a texel centre is that texel, so both samplings take this path.
template <BlendMode kMode>
void DrawAligned(const Target& target, const InverseMap& map, const Box& box, const Texels& texels,
                 const Tint& tint) {
  const row_copy::Writers& writers = row_copy::Best();
  const row_copy::RowTint row_tint = RowTintOf(tint);
  ForEachUnturnedSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    const int i0 = std::min(static_cast<int>(rx + first * map.ux), texels.width - 1);
    const int j = std::min(static_cast<int>(ry + first * map.uy), texels.height - 1);
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width + first;
    if constexpr (kMode == BlendMode::Alpha) {
      const std::uint8_t* from = texels.Straight(i0, j);
      BlendStraightRow(row, end - first, [from](int k) { return RgbaToArgb(LoadRgba(from + 4 * k)); }, tint);
    } else if (tint.white && texels.RowOpaque(j)) {
      writers.copy_rgba(row, texels.Straight(i0, j), end - first);
    } else {
      writers.replace_rgba(row, texels.Straight(i0, j), end - first, row_tint);
    }
  });
}

// Frames at least this large keep their samples for the last offset used.
constexpr int kCachedSamplesMinTexels = 256 * 256;

// Cache row states.
constexpr std::uint8_t kRowEmpty = 0;
constexpr std::uint8_t kRowFilled = 1;
constexpr std::uint8_t kRowAllDrawn = 2;

// Two texel rows premultiplied on the fly for the sample cache. Rows are
// mostly filled in order, so the lower row of one is the upper of the next
// and is kept rather than worked out again.
struct WidenedRows {
  std::vector<std::int16_t> top, bottom;
  int top_row = std::numeric_limits<int>::min();  // none yet
};

void Widen(const Texels& texels, int row, std::vector<std::int16_t>& out) {
  out.resize(static_cast<std::size_t>(texels.width + 2) * 4);
  if (row < 0 || row >= texels.height) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
  } else {
    WidenRow(texels.Straight(0, row), texels.width, out.data());
  }
}

// Fills cache row r: the untinted mask words at Bilinear{i, r - 1, fx, fy}
// for i in [-1, w). The quad's two texel rows are premultiplied on the fly
// into short buffers, so a large frame never needs its premultiplied table.
void FillSampleRow(Frame::SampleCache& cache, const Texels& texels, int r, WidenedRows& rows) {
  const int w = texels.width;
  const int j = r - 1;
  if (rows.top_row == j - 1) {
    std::swap(rows.top, rows.bottom);
  } else {
    Widen(texels, j, rows.top);
  }
  Widen(texels, j + 1, rows.bottom);
  rows.top_row = j;
  const std::vector<std::int16_t>& top = rows.top;
  const std::vector<std::int16_t>& bottom = rows.bottom;
  const PairWeights weights = PairsOf(WeightsOf(cache.fx, cache.fy));
  const MixTint untinted = MixTintOf(kWhite);
  std::uint32_t* out = cache.samples.get() + static_cast<std::size_t>(r) * (w + 1);
  std::uint32_t all = ~0u;
  for (int i = -1; i < w; ++i) {
    Mix mix;
    const std::size_t at = static_cast<std::size_t>(i + 1) * 4;
    const std::uint32_t word = MixQuad(top.data() + at, bottom.data() + at, weights, mix) ? MaskWordOfMix(mix, untinted) : 0u;
    out[i + 1] = word;
    all &= word;
  }
  cache.rows[static_cast<std::size_t>(r)] = (all >> 31) != 0 ? kRowAllDrawn : kRowFilled;
}

// The frame's sample cache for a mask draw at these weights, emptied when
// the weights or the view changed. Its rows are filled as draws ask for
// them, in storage that is not cleared first: rows never drawn cost
// neither the work nor, for a large frame, the memory.
Frame::SampleCache* CachedSamples(const Frame& frame, const Texels& texels, int view_x0, int view_y0,
                                  const Bilinear& at) {
  if (texels.width * texels.height < kCachedSamplesMinTexels || (at.fx == 0 && at.fy == 0)) {
    return nullptr;
  }
  auto& cache = frame.sample_cache;
  if (cache && cache->fx == at.fx && cache->fy == at.fy && cache->view_x0 == view_x0 && cache->view_y0 == view_y0 &&
      cache->view_w == texels.width && cache->view_h == texels.height) {
    return cache.get();
  }
  if (!cache) cache = std::make_shared<Frame::SampleCache>();
  const std::size_t needed = static_cast<std::size_t>(texels.width + 1) * (texels.height + 1);
  if (cache->capacity < needed) {
    cache->samples.reset(new std::uint32_t[needed]);  // not value-initialised: untouched pages stay unmapped
    cache->capacity = needed;
  }
  cache->fx = at.fx;
  cache->fy = at.fy;
  cache->view_x0 = view_x0;
  cache->view_y0 = view_y0;
  cache->view_w = texels.width;
  cache->view_h = texels.height;
  cache->rows.assign(static_cast<std::size_t>(texels.height + 1), kRowEmpty);
  return cache.get();
}

// Which frame a draw reads and where its view starts, for the tables
// derived from it.
struct FrameView {
  const Frame& frame;
  int x0, y0;
};

// The texels with the frame's premultiplied table attached.
Texels WithWide(Texels texels, const FrameView& view) {
  const Frame::Premultiplied& table = PremultipliedOf(view.frame);
  texels.wide_stride = static_cast<std::ptrdiff_t>(table.stride) * 4;
  texels.wide = table.lanes.data() + (view.y0 + 1) * texels.wide_stride + (view.x0 + 1) * 4;
  return texels;
}

// Unturned and unscaled at a fractional position: the bilinear weights are
// the same for every pixel, only the texels move along. Large frames under
// mask blending take their samples from the cache for these weights.
template <BlendMode kMode>
void DrawShifted(const Target& target, const InverseMap& map, const Box& box, Texels texels, const Tint& tint,
                 const FrameView& view) {
  Frame::SampleCache* cache = nullptr;
  bool looked = false;
  WidenedRows widened;
  const MixTint mix_tint = MixTintOf(tint);
  PairWeights weights{};
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    const Bilinear start = BilinearAt(rx + first * map.ux, ry + first * map.uy);
    if (!looked) {
      if constexpr (kMode == BlendMode::Mask) {
        cache = CachedSamples(view.frame, texels, view.x0, view.y0, start);
      }
      if (cache == nullptr) {
        texels = WithWide(texels, view);
      }
      weights = PairsOf(WeightsOf(start.fx, start.fy));
      looked = true;
    }
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (cache != nullptr) {
      const int r = start.j + 1;
      if (cache->rows[static_cast<std::size_t>(r)] == kRowEmpty) {
        FillSampleRow(*cache, texels, r, widened);
      }
      const std::uint32_t* s = cache->samples.get() + static_cast<std::size_t>(r) * (texels.width + 1) + (start.i + 1);
      const bool all_drawn = cache->rows[static_cast<std::size_t>(r)] == kRowAllDrawn;
      WriteRow<kMode>(row + first, end - first, s, tint, all_drawn);
      return;
    }
    for (int px = first; px < end; px += kChunk) {
      const int i = start.i + (px - first);
      WriteFiltered<kMode>(
          row + px, texels, std::min(kChunk, end - px), [&](int k) { return Bilinear{i + k, start.j, start.fx, start.fy}; },
          [&](const Bilinear&) { return weights; }, tint, mix_tint);
    }
  });
}

template <BlendMode kMode>
void DrawTransformed(const Target& target, const InverseMap& map, const Box& box, const Texels& texels, bool filtered,
                     const Tint& tint) {
  const Texels local_texels = texels;  // copies the writes to the canvas cannot alias
  const Tint local_tint = tint;
  const MixTint mix_tint = MixTintOf(tint);
  const double ux = map.ux;
  const double uy = map.uy;
  const int last_i = texels.width - 1;
  const int last_j = texels.height - 1;
  // Sample positions step in 32.32 fixed point from the span's first
  // centre; only coverage needs the exact per-pixel expression, and the
  // span already holds it.
  const std::int64_t step_x = std::llround(ux * 4294967296.0);
  const std::int64_t step_y = std::llround(uy * 4294967296.0);
  const TurnedSteps steps{step_x, step_y, last_i, last_j};
  const TurnedSpans turned(local_texels, mix_tint, steps);
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (filtered) {
      std::int64_t qx = FixedPoint32(rx + first * ux);
      std::int64_t qy = FixedPoint32(ry + first * uy);
      if constexpr (kMode == BlendMode::Alpha) {
        turned.Blend(row + first, end - first, qx, qy);
      } else {
        for (int px = first; px < end; px += kChunk) {
          const int count = std::min(kChunk, end - px);
          WriteFiltered<kMode>(
              row + px, local_texels, count,
              [&](int) {  // asked for k = 0, 1, ... in turn
                const Bilinear at = TurnedSample(qx, qy, last_i, last_j);
                qx += step_x;
                qy += step_y;
                return at;
              },
              [](const Bilinear& at) { return PairsOf(WeightsOf(at.fx, at.fy)); }, local_tint, mix_tint);
        }
      }
    } else {
      std::uint32_t words[kChunk];
      for (int px = first; px < end; px += kChunk) {
        const int count = std::min(kChunk, end - px);
        for (int k = 0; k < count; ++k) {
          const int i = std::min(static_cast<int>(rx + (px + k) * ux), last_i);
          const int j = std::min(static_cast<int>(ry + (px + k) * uy), last_j);
          words[k] = NearestWord(local_texels, i, j);
        }
        WriteShown<kMode>(row + px, words, count, local_tint);
      }
    }
  });
}

template <BlendMode kMode>
void DrawPlaced(const Target& target, const InverseMap& map, const Box& box, const Placement& placement,
                const Texels& texels, bool filtered, const Tint& tint, const FrameView& view) {
  const bool unturned = placement.rotation_deg == 0.0f && placement.scale_x == 1.0f && placement.scale_y == 1.0f;
  const bool on_centres = map.ox == std::floor(map.ox) && map.oy == std::floor(map.oy);
  if (unturned && (!filtered || on_centres)) {
    DrawAligned<kMode>(target, map, box, texels, tint);
  } else if (unturned) {
    DrawShifted<kMode>(target, map, box, texels, tint, view);
  } else {
    DrawTransformed<kMode>(target, map, box, filtered ? WithWide(texels, view) : texels, filtered, tint);
  }
}

// Screen pixels [start[k], stop[k]) of glyph column (or row) k, for an
// unturned glyph; local(index) is the local coordinate of a pixel centre.
template <int kSize>
struct Runs {
  int start[kSize];
  int stop[kSize];
};

template <typename Local>
void GlyphRuns(Local&& local, int from, int to, int size, int* start, int* stop) {
  for (int k = 0; k < size; ++k) {
    start[k] = stop[k] = 0;
  }
  for (int index = from; index < to; ++index) {
    const double at = local(index);
    if (at >= 0.0 && at < size) {
      const int k = static_cast<int>(at);
      if (start[k] == stop[k]) {
        start[k] = index;
      }
      stop[k] = index + 1;
    }
  }
}

// Fills the lit texels of an unturned glyph, given the screen runs of its
// columns and rows; only lit texels are visited.
void FillGlyph(const Target& target, const std::uint8_t* rows, const Runs<kGlyphWidth>& columns,
               const Runs<kGlyphHeight>& lines, std::uint32_t ink) {
  for (int j = 0; j < kGlyphHeight; ++j) {
    if (rows[j] == 0 || lines.start[j] == lines.stop[j]) {
      continue;
    }
    // Neighbouring lit columns cover neighbouring pixels: one fill each run.
    int fill_from[kGlyphWidth], fill_to[kGlyphWidth];
    int fills = 0;
    for (int i = 0; i < kGlyphWidth;) {
      if (!(rows[j] & (0x80u >> i))) {
        ++i;
        continue;
      }
      int from = target.width;
      int to = 0;
      for (; i < kGlyphWidth && (rows[j] & (0x80u >> i)); ++i) {
        if (columns.start[i] < columns.stop[i]) {
          from = std::min(from, columns.start[i]);
          to = std::max(to, columns.stop[i]);
        }
      }
      if (from < to) {
        fill_from[fills] = from;
        fill_to[fills] = to;
        ++fills;
      }
    }
    for (int py = lines.start[j]; py < lines.stop[j]; ++py) {
      std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
      for (int f = 0; f < fills; ++f) {
        std::fill(row + fill_from[f], row + fill_to[f], ink);
      }
    }
  }
}

// The same pixels as FillGlyph for a glyph at most 64 pixels wide on
// screen: each glyph row becomes one mask of the lit pixels from x0, so a
// screen row is a few stores rather than a fill a run. The runs of
// neighbouring columns touch, so their union is what FillGlyph fills.
void FillGlyphByMasks(const Target& target, const std::uint8_t* rows, const Runs<kGlyphWidth>& columns,
                      const Runs<kGlyphHeight>& lines, int x0, std::uint32_t ink) {
  std::uint64_t column_mask[kGlyphWidth];
  for (int i = 0; i < kGlyphWidth; ++i) {
    const int width = columns.stop[i] - columns.start[i];
    column_mask[i] = width == 0 ? 0 : (~std::uint64_t{0} >> (64 - width)) << (columns.start[i] - x0);
  }
  for (int j = 0; j < kGlyphHeight; ++j) {
    if (rows[j] == 0 || lines.start[j] == lines.stop[j]) {
      continue;
    }
    std::uint64_t lit = 0;
    for (int i = 0; i < kGlyphWidth; ++i) {
      if (rows[j] & (0x80u >> i)) {
        lit |= column_mask[i];
      }
    }
    for (int py = lines.start[j]; py < lines.stop[j]; ++py) {
      std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width + x0;
      for (std::uint64_t left = lit; left != 0; left &= left - 1) {
        row[std::countr_zero(left)] = ink;
      }
    }
  }
}

bool Blank(const std::uint8_t* rows) {
  return std::all_of(rows, rows + kGlyphHeight, [](std::uint8_t bits) { return bits == 0; });
}

// Unturned text, drawn with the arithmetic of a glyph-by-glyph InverseMap
// (turn 0: cosine 1, sine 0) but with what the glyphs share worked out once.
// The glyphs differ only in their handle, and the handle moves the local x
// origin alone, so the screen rows of the glyph rows are the same for every
// glyph. Each glyph's column origin is its handle minus the same quotient;
// it is not the first glyph's shifted by 8 (rounding differs at fractional
// positions and scales), so each glyph keeps its own column runs.
// Gives the box of the pixels it may have written.
Box DrawUnturnedText(const Target& target, std::string_view text, float x, float y, float scale_x, float scale_y,
                     std::uint32_t ink) {
  Box written{0, 0, 0, 0};
  if (text.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale_x) ||
      !std::isfinite(scale_y) || scale_x == 0.0f || scale_y == 0.0f) {
    return written;
  }
  const double c = 1.0;
  const double s = 0.0;
  const double sx = scale_x;
  const double sy = scale_y;
  const double px = x;
  const double py = y;
  const double ux = c / sx;
  const double uy = -s / sy;
  const double vx = s / sx;
  const double vy = c / sy;
  const double along = (c * px + s * py) / sx;
  const double oy = 0.0 - (-s * px + c * py) / sy;

  // Rows: the glyph's top and bottom edges on screen, as the corners give them.
  const double top = py + c * (0.0 * sy);
  const double bottom = py + c * (static_cast<double>(kGlyphHeight) * sy);
  const int y0 = std::max(ClampToInt(std::floor(std::min(top, bottom))), 0);
  const int y1 = std::min(ClampToInt(std::ceil(std::max(top, bottom))), target.height);
  if (y0 >= y1) {
    return written;
  }
  Runs<kGlyphHeight> lines;
  GlyphRuns([&](int index) { return oy + (index + 0.5) * vy + 0.5 * uy; }, y0, y1, kGlyphHeight, lines.start,
            lines.stop);

  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint8_t* rows = GlyphRows(static_cast<unsigned char>(text[k]));
    if (rows == nullptr || Blank(rows)) {
      continue;
    }
    const double hx = -static_cast<float>(kGlyphWidth) * static_cast<float>(k);
    const double left = px + c * ((0.0 - hx) * sx);
    const double right = px + c * ((static_cast<double>(kGlyphWidth) - hx) * sx);
    const int x0 = std::max(ClampToInt(std::floor(std::min(left, right))), 0);
    const int x1 = std::min(ClampToInt(std::ceil(std::max(left, right))), target.width);
    if (x0 >= x1) {
      continue;
    }
    const double column_base = (hx - along) + (y0 + 0.5) * vx + 0.5 * ux;
    Runs<kGlyphWidth> columns;
    GlyphRuns([&](int index) { return column_base + index * ux; }, x0, x1, kGlyphWidth, columns.start,
              columns.stop);
    if (x1 - x0 <= 64) {
      FillGlyphByMasks(target, rows, columns, lines, x0, ink);
    } else {
      FillGlyph(target, rows, columns, lines, ink);
    }
    written = written.Empty() ? Box{x0, y0, x1, y1}
                              : Box{std::min(written.x0, x0), y0, std::max(written.x1, x1), y1};
  }
  return written;
}

}  // namespace

InverseMap InverseMap::For(const Placement& placement, int width, int height) {
  InverseMap map;
  if (width <= 0 || height <= 0 || !IsFinite(placement) || placement.scale_x == 0.0f ||
      placement.scale_y == 0.0f) {
    map.degenerate = true;
    return map;
  }
  double c = 1.0;
  double s = 0.0;
  TurnCosSin(placement.rotation_deg, c, s);
  const double sx = placement.scale_x;
  const double sy = placement.scale_y;
  const double x = placement.x;
  const double y = placement.y;
  const double hx = placement.handle_x;
  const double hy = placement.handle_y;
  map.ux = c / sx;
  map.uy = -s / sy;
  map.vx = s / sx;
  map.vy = c / sy;
  map.ox = hx - (c * x + s * y) / sx;
  map.oy = hy - (-s * x + c * y) / sy;

  double min_x = HUGE_VAL, min_y = HUGE_VAL, max_x = -HUGE_VAL, max_y = -HUGE_VAL;
  const double corners[4][2] = {{0, 0}, {static_cast<double>(width), 0}, {0, static_cast<double>(height)},
                                {static_cast<double>(width), static_cast<double>(height)}};
  for (const auto& corner : corners) {
    const double dx = (corner[0] - hx) * sx;
    const double dy = (corner[1] - hy) * sy;
    const double screen_x = x + c * dx - s * dy;
    const double screen_y = y + s * dx + c * dy;
    min_x = std::min(min_x, screen_x);
    max_x = std::max(max_x, screen_x);
    min_y = std::min(min_y, screen_y);
    max_y = std::max(max_y, screen_y);
  }
  // A pixel centre inside [min, max] lies in these whole-pixel bounds, with
  // room to spare for rounding; the per-row spans decide exactly.
  map.min_x = ClampToInt(std::floor(min_x));
  map.min_y = ClampToInt(std::floor(min_y));
  map.max_x = ClampToInt(std::ceil(max_x));
  map.max_y = ClampToInt(std::ceil(max_y));
  return map;
}

void InverseMap::NarrowToRow(int py, int width, int height, int& first, int& end) const {
  if (degenerate || first >= end) {
    end = first;
    return;
  }
  NarrowAxis(RowX(py), ux, width, first, end);
  if (first < end) {
    NarrowAxis(RowY(py), uy, height, first, end);
  }
}

RowSpans::Axis RowSpans::MakeAxis(double origin, double per_row, double step, int size) {
  Axis axis;
  axis.step = step;
  axis.size = size;
  if (step != 0.0) {
    // -RowX(py) / step, as a line in py.
    axis.start = -origin / step;
    axis.per_row = -per_row / step;
    axis.across = size / step;
  }
  return axis;
}

RowSpans::RowSpans(const InverseMap& map, int width, int height)
    : map_(map),
      x_(MakeAxis(map.ox + 0.5 * map.vx + 0.5 * map.ux, map.vx, map.ux, width)),
      y_(MakeAxis(map.oy + 0.5 * map.vy + 0.5 * map.uy, map.vy, map.uy, height)) {}

void RowSpans::NarrowOneAxis(const Axis& axis, int py, double base, int& first, int& end) {
  if (axis.step == 0.0) {
    platform::NarrowAxis(base, axis.step, axis.size, first, end);
    return;
  }
  const double edge = axis.start + py * axis.per_row;
  const double far_edge = edge + axis.across;
  int from = 0;
  int to = 0;
  if (std::abs(edge) < kCoordLimit && std::abs(far_edge) < kCoordLimit) {
    // ceil and floor by truncation: a few instructions where the library
    // rounding costs a branchy sequence, and most rows take this way.
    const int near_cut = static_cast<int>(edge);
    const int far_cut = static_cast<int>(far_edge);
    if (axis.step > 0.0) {
      from = near_cut + (near_cut < edge);
      to = far_cut + (far_cut < far_edge);
    } else {
      from = far_cut - (far_cut > far_edge) + 1;
      to = near_cut - (near_cut > edge) + 1;
    }
  } else if (axis.step > 0.0) {
    from = ClampToInt(std::ceil(edge));
    to = ClampToInt(std::ceil(far_edge));
  } else {
    from = ClampToInt(std::floor(far_edge) + 1.0);
    to = ClampToInt(std::floor(edge) + 1.0);
  }
  const int lo = first;
  const int hi = end;
  SettleAxis(base, axis.step, axis.size, from, to, first, end);
  if (first >= end) {
    // An empty result may come from a poor estimate: decide it as
    // NarrowToRow does.
    first = lo;
    end = hi;
    platform::NarrowAxis(base, axis.step, axis.size, first, end);
  }
}

void RowSpans::Narrow(int py, int& first, int& end) const {
  if (map_.degenerate || first >= end) {
    end = first;
    return;
  }
  NarrowOneAxis(x_, py, map_.RowX(py), first, end);
  if (first < end) {
    NarrowOneAxis(y_, py, map_.RowY(py), first, end);
  }
}

Canvas::Canvas(int width, int height) { Resize(width, height); }

void Canvas::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, kOpaqueBlack);
  all_drawn_ = true;
}

void Canvas::SetClearColor(int r, int g, int b) {
  clear_argb_ = Pack(static_cast<std::uint32_t>(std::clamp(r, 0, 255)), static_cast<std::uint32_t>(std::clamp(g, 0, 255)),
                     static_cast<std::uint32_t>(std::clamp(b, 0, 255)));
}

void Canvas::Clear() {
  if (all_drawn_ || clean_argb_ != clear_argb_) {
    FillWithClearColor(0, 0, width_, height_);
  } else {
    for (const DrawnBox& box : drawn_) FillWithClearColor(box.x0, box.y0, box.x1, box.y1);
  }
  drawn_.clear();
  drawn_area_ = 0;
  all_drawn_ = false;
  clean_argb_ = clear_argb_;
}

void Canvas::FillWithClearColor(int x0, int y0, int x1, int y1) {
  std::uint32_t* first_row = pixels_.data() + static_cast<std::size_t>(y0) * width_;
  if (x0 == 0 && x1 == width_) {
    FillWords(first_row, static_cast<std::size_t>(width_) * (y1 - y0), clear_argb_);
    return;
  }
  for (int y = y0; y < y1; ++y) {
    FillWords(first_row + static_cast<std::size_t>(y - y0) * width_ + x0, static_cast<std::size_t>(x1 - x0), clear_argb_);
  }
}

void Canvas::MarkDrawn(int x0, int y0, int x1, int y1) {
  if (all_drawn_) return;
  drawn_area_ += static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  if (drawn_.size() == kMostDrawnBoxes || drawn_area_ >= static_cast<std::int64_t>(width_) * height_) {
    all_drawn_ = true;
    drawn_.clear();
    return;
  }
  drawn_.push_back(DrawnBox{x0, y0, x1, y1});
}

void Canvas::SetColor(int r, int g, int b) {
  color_r_ = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
  color_g_ = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
  color_b_ = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
}

void Canvas::DrawImage(const Image& image, float x, float y, int frame) {
  if (frame < 0 || frame >= image.FrameCount()) {
    return;
  }
  const Placement placement{x, y, image.handle_x, image.handle_y, rotation_, scale_x_, scale_y_};
  DrawFrame(image.frames[static_cast<std::size_t>(frame)], placement, image.filtered);
}

void Canvas::DrawFrame(const Frame& frame, const Placement& whole_placement, bool filtered) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0) * 4;
  if (bytes == 0 || frame.rgba.size() < bytes) {
    return;
  }
  if (frame.trim_x0 >= frame.trim_x1 || frame.trim_y0 >= frame.trim_y1) {
    return;  // wholly transparent
  }
  // Only the visible box and one texel around it: a filtered sample within
  // a texel of the box can still take some of its colour, anything farther
  // samples transparent texels only.
  const int view_x0 = std::max(frame.trim_x0 - 1, 0);
  const int view_y0 = std::max(frame.trim_y0 - 1, 0);
  const int view_x1 = std::min(frame.trim_x1 + 1, frame.width);
  const int view_y1 = std::min(frame.trim_y1 + 1, frame.height);
  Placement placement = whole_placement;
  placement.handle_x -= static_cast<float>(view_x0);
  placement.handle_y -= static_cast<float>(view_y0);
  const int view_w = view_x1 - view_x0;
  const int view_h = view_y1 - view_y0;
  const InverseMap map = InverseMap::For(placement, view_w, view_h);
  const Target target{pixels_.data(), width_, height_};
  const Box box = ClipBox(map, target);
  if (map.degenerate || box.Empty()) {
    return;
  }
  const std::size_t view_offset = (static_cast<std::size_t>(view_y0) * frame.width + view_x0) * 4;
  const std::uint8_t* opaque_rows =
      frame.opaque_rows.size() == static_cast<std::size_t>(frame.height) ? frame.opaque_rows.data() + view_y0 : nullptr;
  const Texels texels{frame.rgba.data() + view_offset, view_w, view_h, frame.width, opaque_rows};
  const Tint tint{color_r_, color_g_, color_b_, (color_r_ & color_g_ & color_b_) == 255};
  MarkDrawn(box.x0, box.y0, box.x1, box.y1);
  if (blend_ == BlendMode::Alpha) {
    DrawPlaced<BlendMode::Alpha>(target, map, box, placement, texels, filtered, tint, FrameView{frame, view_x0, view_y0});
  } else {
    DrawPlaced<BlendMode::Mask>(target, map, box, placement, texels, filtered, tint, FrameView{frame, view_x0, view_y0});
  }
}

void Canvas::DrawText(std::string_view text, float x, float y) {
  const Target target{pixels_.data(), width_, height_};
  if (rotation_ == 0.0f) {
    const Box written = DrawUnturnedText(target, text, x, y, scale_x_, scale_y_, Pack(color_r_, color_g_, color_b_));
    if (!written.Empty()) MarkDrawn(written.x0, written.y0, written.x1, written.y1);
    return;
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint8_t* rows = GlyphRows(static_cast<unsigned char>(text[k]));
    if (rows == nullptr) {
      continue;
    }
    // Glyph k sits at (8k, 0) in the text's own coordinates, so the whole
    // line turns and scales about the first glyph's corner.
    const float offset = -static_cast<float>(kGlyphWidth) * static_cast<float>(k);
    DrawGlyph(rows, Placement{x, y, offset, 0.0f, rotation_, scale_x_, scale_y_});
  }
}

void Canvas::DrawGlyph(const std::uint8_t* rows, const Placement& placement) {
  const InverseMap map = InverseMap::For(placement, kGlyphWidth, kGlyphHeight);
  const Target target{pixels_.data(), width_, height_};
  const Box box = ClipBox(map, target);
  if (map.degenerate || box.Empty()) {
    return;
  }
  const std::uint32_t ink = Pack(color_r_, color_g_, color_b_);
  MarkDrawn(box.x0, box.y0, box.x1, box.y1);
  ForEachSpan(map, box, kGlyphWidth, kGlyphHeight, [&](int py, int first, int end, double rx, double ry) {
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(py) * width_;
    for (int px = first; px < end; ++px) {
      const int i = std::min(static_cast<int>(rx + px * map.ux), kGlyphWidth - 1);
      const int j = std::min(static_cast<int>(ry + px * map.uy), kGlyphHeight - 1);
      if (rows[j] & (0x80u >> i)) {
        row[px] = ink;
      }
    }
  });
}

}  // namespace platform

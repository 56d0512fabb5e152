#include "canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cwchar>

#include "font.h"
#include "row_copy.h"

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

// (value + 127) / 255, by shifts so that pixel loops vectorise. Exact below
// 65663, which holds a channel times a tint and a premultiplied source over
// a kept destination (a premultiplied channel never exceeds its alpha);
// anything larger gives 256 or more either way, and the blend clamps it.
inline std::uint32_t Div255(std::uint32_t value) {
  const std::uint32_t v = value + 128u;
  return (v + (v >> 8)) >> 8;
}

std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaqueBlack | (r << 16) | (g << 8) | b; }

// A texel's bytes r, g, b, a as one word with r in the low byte, whatever
// the machine's byte order.
inline std::uint32_t LoadRgba(const std::uint8_t* texel) {
  std::uint32_t word;
  std::memcpy(&word, texel, 4);
  if constexpr (std::endian::native == std::endian::big) {
    word = (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
  }
  return word;
}

// rgba word (r lowest) to ARGB, alpha kept in the top byte.
inline std::uint32_t RgbaToArgb(std::uint32_t word) {
  return (word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu);
}

// The alpha row writer takes its source as words in the final form and
// gives every pixel of a run the same arithmetic, a select rather than a
// branch, so the compiler vectorises it. The mask writers are explicitly
// vectorised in row_copy.

inline row_copy::RowTint RowTintOf(const Tint& tint) { return row_copy::RowTint{tint.r, tint.g, tint.b}; }

// Premultiplied ARGB words over the pixels: src * tint + dst * (1 - a),
// rounded once. A transparent word (all zero) gives the pixel back exactly,
// an opaque one under white its own colour, so neither needs a branch.
template <typename Words>
inline void BlendOverRow(std::uint32_t* dst, int count, Words&& words, const Tint& tint) {
  const std::uint32_t tr = tint.r, tg = tint.g, tb = tint.b;
  for (int k = 0; k < count; ++k) {
    const std::uint32_t src = words(k);
    const std::uint32_t old = dst[k];
    const std::uint32_t keep = 255u - (src >> 24);
    const std::uint32_t r = Div255(((src >> 16) & 255u) * tr + ((old >> 16) & 255u) * keep);
    const std::uint32_t g = Div255(((src >> 8) & 255u) * tg + ((old >> 8) & 255u) * keep);
    const std::uint32_t b = Div255((src & 255u) * tb + (old & 255u) * keep);
    dst[k] = Pack(std::min(r, 255u), std::min(g, 255u), std::min(b, 255u));
  }
}

// `all_drawn` says that every word of a mask row is drawn.
template <BlendMode kMode>
inline void WriteRow(std::uint32_t* dst, int count, const std::uint32_t* words, const Tint& tint,
                     bool all_drawn = false) {
  if constexpr (kMode == BlendMode::Alpha) {
    BlendOverRow(dst, count, [words](int k) { return words[k]; }, tint);
  } else if (all_drawn && tint.white) {
    row_copy::Best().copy_words(dst, words, count);
  } else {
    row_copy::Best().replace_words(dst, words, count, RowTintOf(tint));
  }
}

struct Texels {
  const std::uint8_t* rgba;
  const std::uint8_t* premultiplied;
  int width;
  int height;
  int stride;  // texels from one row to the next
  const std::uint8_t* opaque_rows;  // per row, every texel alpha >= 128 (may be null)

  bool RowOpaque(int j) const { return opaque_rows != nullptr && opaque_rows[j] != 0; }

  const std::uint8_t* Straight(int i, int j) const {
    return rgba + (static_cast<std::size_t>(j) * stride + i) * 4;
  }
  const std::uint8_t* Premul(int i, int j) const {
    return premultiplied + (static_cast<std::size_t>(j) * stride + i) * 4;
  }
  // Texels outside the picture count as fully transparent.
  std::uint32_t PremulOrNone(int i, int j) const {
    if (i < 0 || j < 0 || i >= width || j >= height) {
      return 0;
    }
    return LoadRgba(Premul(i, j));
  }
};

// A bilinear sample position in 1/256 of a texel: the four texels
// (i, j) .. (i + 1, j + 1) weighted by the fractions fx, fy of the second.
struct Bilinear {
  int i, j;
  std::uint32_t fx, fy;
};

// Texel centres sit at (i + 0.5, j + 0.5). Positions go to the nearest
// 1/256 of a texel: truncating would lean every sample toward the texel on
// its left and above, a level off at a sharp edge. Inside a covered span
// the local coordinates are >= 0, so truncation is the floor.
int Fixed256(double local) { return static_cast<int>((local + 0.5) * 256.0 + 0.5); }

// The same position in 32.32 fixed point; shifted down to 1/256 it equals
// Fixed256.
std::int64_t FixedPoint32(double local) { return static_cast<std::int64_t>((local + 0.5) * 4294967296.0 + 8388608.0); }

Bilinear BilinearAt(double lx, double ly) {
  const int qx = Fixed256(lx);
  const int qy = Fixed256(ly);
  return Bilinear{(qx >> 8) - 1, (qy >> 8) - 1, static_cast<std::uint32_t>(qx & 255),
                  static_cast<std::uint32_t>(qy & 255)};
}

// The four channels of an rgba word in 16-bit lanes (r lowest), so one
// multiply weighs them all and the weighted sum of four texels cannot carry
// between lanes.
inline std::uint64_t Lanes(std::uint32_t word) {
  std::uint64_t lanes = word;
  lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFull;
  return (lanes | (lanes << 8)) & 0x00FF00FF00FF00FFull;
}

// The four premultiplied texels of the quad at `at`, transparent outside
// the picture.
struct Quad {
  std::uint32_t p00, p10, p01, p11;
  bool Empty() const { return (p00 | p10 | p01 | p11) == 0; }
};

inline Quad QuadAt(const Texels& texels, const Bilinear& at) {
  if (static_cast<unsigned>(at.i) < static_cast<unsigned>(texels.width - 1) &&
      static_cast<unsigned>(at.j) < static_cast<unsigned>(texels.height - 1)) {
    const std::uint8_t* top = texels.Premul(at.i, at.j);
    const std::uint8_t* bottom = top + static_cast<std::size_t>(texels.stride) * 4;
    return Quad{LoadRgba(top), LoadRgba(top + 4), LoadRgba(bottom), LoadRgba(bottom + 4)};
  }
  return Quad{texels.PremulOrNone(at.i, at.j), texels.PremulOrNone(at.i + 1, at.j),
              texels.PremulOrNone(at.i, at.j + 1), texels.PremulOrNone(at.i + 1, at.j + 1)};
}

// The four premultiplied channels mixed with weights in 1/256 that sum to
// exactly 256 (so an opaque area stays opaque), in 16-bit lanes (r lowest)
// holding 256 times the mixed value.
inline std::uint64_t MixedLanes(const Quad& quad, const Bilinear& at) {
  // Worked out in 64 bits from the start: 256 - fx - fy alone goes below
  // zero whenever fx + fy > 256, and w11 only brings it back up after.
  const std::uint64_t fx = at.fx;
  const std::uint64_t fy = at.fy;
  const std::uint64_t w11 = (fx * fy + 128u) >> 8;
  const std::uint64_t w10 = fx - w11;
  const std::uint64_t w01 = fy - w11;
  const std::uint64_t w00 = 256u + w11 - fx - fy;
  return Lanes(quad.p00) * w00 + Lanes(quad.p10) * w10 + Lanes(quad.p01) * w01 + Lanes(quad.p11) * w11;
}

// The mix rounded to whole levels, as a premultiplied ARGB word; a quad of
// four transparent texels is transparent without weighing.
inline std::uint32_t SampleBilinear(const Texels& texels, const Bilinear& at) {
  const Quad quad = QuadAt(texels, at);
  if (quad.Empty()) {
    return 0;
  }
  constexpr std::uint64_t kHalf = 0x0080008000800080ull;
  const std::uint64_t sum = (MixedLanes(quad, at) + kHalf) >> 8;
  return static_cast<std::uint32_t>(((sum >> 24) & 0xFF000000u) | ((sum & 255u) << 16) | ((sum >> 8) & 0xFF00u) |
                                    ((sum >> 32) & 255u));
}

// The straight colour (as 0x00RRGGBB) of a partly covered sample for mask
// blending: the straight texels weighted by how much each covers. Dividing
// the rounded premultiplied mix by its alpha instead would multiply the
// rounding by up to 255 / 128, two levels off at the edge of every sprite.
std::uint32_t StraightMix(const Texels& texels, const Bilinear& at) {
  const std::uint32_t w11 = (at.fx * at.fy + 128u) >> 8;
  const std::uint32_t weights[4] = {256u + w11 - at.fx - at.fy, at.fx - w11, at.fy - w11, w11};
  std::uint32_t coverage = 0;
  std::uint32_t sum[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int i = at.i + (k & 1);
    const int j = at.j + (k >> 1);
    if (i < 0 || j < 0 || i >= texels.width || j >= texels.height) continue;
    const std::uint8_t* t = texels.Straight(i, j);
    const std::uint32_t weight = weights[k] * t[3];  // < 2^16, so each sum stays below 2^26
    coverage += weight;
    for (int c = 0; c < 3; ++c) sum[c] += weight * t[c];
  }
  if (coverage == 0) return 0;
  // One division for the three channels: sums stay below 2^24, so the
  // rounded-up reciprocal is off by less than 1/256 of a level.
  const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + coverage - 1) / coverage;
  auto straight = [&](std::uint32_t channel) {
    return std::min(static_cast<std::uint32_t>(((channel + coverage / 2) * reciprocal) >> 32), 255u);
  };
  return (straight(sum[0]) << 16) | (straight(sum[1]) << 8) | straight(sum[2]);
}

// The word a filtered sample writes. A sample that falls on a texel centre
// is that texel; under mask blending it keeps the texel's own straight
// colour, so an aligned picture shows exactly the colours it was made with.
template <BlendMode kMode>
inline std::uint32_t FilteredWord(const Texels& texels, const Bilinear& at) {
  if constexpr (kMode == BlendMode::Alpha) {
    return SampleBilinear(texels, at);
  } else {
    if (at.fx == 0 && at.fy == 0) {
      return RgbaToArgb(LoadRgba(texels.Straight(at.i, at.j)));
    }
    const std::uint32_t premultiplied = SampleBilinear(texels, at);
    const std::uint32_t a = premultiplied >> 24;
    if (a == 255 || a < 128) {
      return premultiplied;  // un-premultiplying by 255 changes nothing; below 128 nothing is drawn
    }
    return (a << 24) | StraightMix(texels, at);
  }
}

// The word a nearest sample writes: the straight texel for mask blending
// (its top bit says whether it is drawn), the premultiplied one for alpha.
template <BlendMode kMode>
inline std::uint32_t NearestWord(const Texels& texels, int i, int j) {
  if constexpr (kMode == BlendMode::Alpha) {
    return RgbaToArgb(LoadRgba(texels.Premul(i, j)));
  } else {
    return RgbaToArgb(LoadRgba(texels.Straight(i, j)));
  }
}

// Samples are worked out into a short buffer and then written in one pass.
constexpr int kChunk = 64;

// Whether a word changes the pixel it is written to.
template <BlendMode kMode>
inline bool Shows(std::uint32_t word) {
  if constexpr (kMode == BlendMode::Alpha) {
    return word != 0;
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

// Each covered span of a row, with the local coordinates of its first pixel.
template <typename PerSpan>
void ForEachSpan(const InverseMap& map, const Box& box, int width, int height, PerSpan&& per_span) {
  const RowSpans spans(map, width, height);
  for (int py = box.y0; py < box.y1; ++py) {
    int first = box.x0;
    int end = box.x1;
    spans.Narrow(py, first, end);
    if (first < end) {
      per_span(py, first, end, map.RowX(py), map.RowY(py));
    }
  }
}

// Alpha blending of mixes still in 1/256 of a level (MixedLanes): rounding
// them to whole levels first would add half a level to the blend's own. An
// empty mix gives the pixel back exactly.
inline void BlendMixesOver(std::uint32_t* dst, const std::uint64_t* mixes, int count, const Tint& tint) {
  constexpr std::uint32_t kOpaque = 255u * 256u;
  const std::uint32_t tr = tint.r, tg = tint.g, tb = tint.b;
  for (int k = 0; k < count; ++k) {
    const std::uint64_t mix = mixes[k];
    const std::uint32_t keep = kOpaque - static_cast<std::uint32_t>(mix >> 48);
    const std::uint32_t old = dst[k];
    auto out = [keep](std::uint32_t src, std::uint32_t colour, std::uint32_t below) {
      return std::min((src * colour + below * keep + kOpaque / 2) / kOpaque, 255u);
    };
    dst[k] = Pack(out(static_cast<std::uint32_t>(mix & 0xFFFFu), tr, (old >> 16) & 255u),
                  out(static_cast<std::uint32_t>((mix >> 16) & 0xFFFFu), tg, (old >> 8) & 255u),
                  out(static_cast<std::uint32_t>((mix >> 32) & 0xFFFFu), tb, old & 255u));
  }
}

// The filtered samples at count positions from position(k), written over
// dst[0, count): for alpha blending as unrounded mixes, for mask blending
// as words. Only the pixels from the first to the last sample that shows
// are written: a turned picture's rows begin and end in transparent
// corners, and leaving those pixels unread saves most of what they cost.
template <BlendMode kMode, typename Position>
inline void WriteFiltered(std::uint32_t* dst, const Texels& texels, int count, Position&& position, const Tint& tint) {
  if constexpr (kMode == BlendMode::Alpha) {
    std::uint64_t mixes[kChunk];
    for (int k = 0; k < count; ++k) {
      const Bilinear at = position(k);
      const Quad quad = QuadAt(texels, at);
      mixes[k] = quad.Empty() ? 0 : MixedLanes(quad, at);
    }
    int from = 0;
    while (from < count && mixes[from] == 0) ++from;
    int to = count;
    while (to > from && mixes[to - 1] == 0) --to;
    BlendMixesOver(dst + from, mixes + from, to - from, tint);
  } else {
    std::uint32_t words[kChunk];
    for (int k = 0; k < count; ++k) {
      words[k] = FilteredWord<kMode>(texels, position(k));
    }
    WriteShown<kMode>(dst, words, count, tint);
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
      const std::uint8_t* from = texels.Premul(i0, j);
      BlendOverRow(row, end - first, [from](int k) { return RgbaToArgb(LoadRgba(from + 4 * k)); }, tint);
    } else if (tint.white && texels.RowOpaque(j)) {
      writers.copy_rgba(row, texels.Straight(i0, j), end - first);
    } else {
      writers.replace_rgba(row, texels.Straight(i0, j), end - first, row_tint);
    }
  });
}

// Frames at least this large keep their samples for the last offset used.
constexpr int kCachedSamplesMinTexels = 256 * 256;

// The samples at Bilinear{i, j, fx, fy} for i in [-1, w), j in [-1, h):
// everything a shifted draw of this view can ask for.
template <BlendMode kMode>
void FillSampleCache(Frame::SampleCache& cache, const Texels& texels) {
  const int w = texels.width;
  const int h = texels.height;
  cache.samples.resize(static_cast<std::size_t>(w + 1) * (h + 1));
  cache.drawn_rows.assign(static_cast<std::size_t>(h + 1), 0);
  std::uint32_t* out = cache.samples.data();
  for (int j = -1; j < h; ++j) {
    std::uint32_t all = ~0u;
    for (int i = -1; i < w; ++i) {
      *out = FilteredWord<kMode>(texels, Bilinear{i, j, cache.fx, cache.fy});
      all &= *out++;
    }
    cache.drawn_rows[static_cast<std::size_t>(j + 1)] = (all >> 31) != 0;
  }
}

template <BlendMode kMode>
const Frame::SampleCache* CachedSamples(const Frame& frame, const Texels& texels, int view_x0, int view_y0,
                                        const Bilinear& at) {
  if (texels.width * texels.height < kCachedSamplesMinTexels || (at.fx == 0 && at.fy == 0)) {
    return nullptr;
  }
  constexpr bool kForMask = kMode == BlendMode::Mask;
  auto& cache = frame.sample_cache;
  if (cache && cache->fx == at.fx && cache->fy == at.fy && cache->view_x0 == view_x0 && cache->view_y0 == view_y0 &&
      cache->view_w == texels.width && cache->view_h == texels.height && cache->for_mask == kForMask) {
    return cache.get();
  }
  if (!cache) cache = std::make_shared<Frame::SampleCache>();
  *cache = Frame::SampleCache{at.fx,         at.fy,          view_x0, view_y0, texels.width,
                              texels.height, kForMask,       std::move(cache->samples), std::move(cache->drawn_rows)};
  FillSampleCache<kMode>(*cache, texels);
  return cache.get();
}

// Unturned and unscaled at a fractional position: the bilinear weights are
// the same for every pixel, only the texels move along. Large frames take
// their samples from the cache for these weights.
template <BlendMode kMode>
void DrawShifted(const Target& target, const InverseMap& map, const Box& box, const Texels& texels,
                 const Tint& tint, const Frame& frame, int view_x0, int view_y0) {
  const Frame::SampleCache* cache = nullptr;
  bool looked = false;
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    const Bilinear start = BilinearAt(rx + first * map.ux, ry + first * map.uy);
    if (!looked) {
      cache = CachedSamples<kMode>(frame, texels, view_x0, view_y0, start);
      looked = true;
    }
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (cache != nullptr) {
      const std::uint32_t* s =
          &cache->samples[static_cast<std::size_t>(start.j + 1) * (texels.width + 1) + (start.i + 1)];
      const bool all_drawn = kMode == BlendMode::Mask && cache->drawn_rows[static_cast<std::size_t>(start.j + 1)] != 0;
      WriteRow<kMode>(row + first, end - first, s, tint, all_drawn);
      return;
    }
    for (int px = first; px < end; px += kChunk) {
      const int i = start.i + (px - first);
      WriteFiltered<kMode>(row + px, texels, std::min(kChunk, end - px),
                           [&](int k) { return Bilinear{i + k, start.j, start.fx, start.fy}; }, tint);
    }
  });
}

template <BlendMode kMode>
void DrawTransformed(const Target& target, const InverseMap& map, const Box& box, const Texels& texels, bool filtered,
                     const Tint& tint) {
  const Texels local_texels = texels;  // copies the writes to the canvas cannot alias
  const Tint local_tint = tint;
  const double ux = map.ux;
  const double uy = map.uy;
  const int last_i = texels.width - 1;
  const int last_j = texels.height - 1;
  // Sample positions step in 32.32 fixed point from the span's first
  // centre; only coverage needs the exact per-pixel expression, and the
  // span already holds it.
  const std::int64_t step_x = std::llround(ux * 4294967296.0);
  const std::int64_t step_y = std::llround(uy * 4294967296.0);
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (filtered) {
      std::int64_t qx = FixedPoint32(rx + first * ux);
      std::int64_t qy = FixedPoint32(ry + first * uy);
      for (int px = first; px < end; px += kChunk) {
        const int count = std::min(kChunk, end - px);
        WriteFiltered<kMode>(
            row + px, local_texels, count,
            [&](int k) {
              const std::int64_t x = qx + k * step_x;
              const std::int64_t y = qy + k * step_y;
              return Bilinear{static_cast<int>(x >> 32) - 1, static_cast<int>(y >> 32) - 1,
                              static_cast<std::uint32_t>((x >> 24) & 255), static_cast<std::uint32_t>((y >> 24) & 255)};
            },
            local_tint);
        qx += count * step_x;
        qy += count * step_y;
      }
    } else {
      std::uint32_t words[kChunk];
      for (int px = first; px < end; px += kChunk) {
        const int count = std::min(kChunk, end - px);
        for (int k = 0; k < count; ++k) {
          const int i = std::min(static_cast<int>(rx + (px + k) * ux), last_i);
          const int j = std::min(static_cast<int>(ry + (px + k) * uy), last_j);
          words[k] = NearestWord<kMode>(local_texels, i, j);
        }
        WriteShown<kMode>(row + px, words, count, local_tint);
      }
    }
  });
}

// Which frame a draw reads and where its view starts, for the sample cache.
struct FrameView {
  const Frame& frame;
  int x0, y0;
};

template <BlendMode kMode>
void DrawPlaced(const Target& target, const InverseMap& map, const Box& box, const Placement& placement,
                const Texels& texels, bool filtered, const Tint& tint, const FrameView& view) {
  const bool unturned = placement.rotation_deg == 0.0f && placement.scale_x == 1.0f && placement.scale_y == 1.0f;
  const bool on_centres = map.ox == std::floor(map.ox) && map.oy == std::floor(map.oy);
  if (unturned && (!filtered || on_centres)) {
    DrawAligned<kMode>(target, map, box, texels, tint);
  } else if (unturned) {
    DrawShifted<kMode>(target, map, box, texels, tint, view.frame, view.x0, view.y0);
  } else {
    DrawTransformed<kMode>(target, map, box, texels, filtered, tint);
  }
}

// Screen pixels [start[k], stop[k]) of glyph column (or row) k, for an
// unturned glyph; local(index) is the local coordinate of a pixel centre.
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
  double from = 0.0;
  double to = 0.0;
  if (axis.step > 0.0) {
    from = std::ceil(edge);
    to = std::ceil(edge + axis.across);
  } else {
    from = std::floor(edge + axis.across) + 1.0;
    to = std::floor(edge) + 1.0;
  }
  const int lo = first;
  const int hi = end;
  SettleAxis(base, axis.step, axis.size, ClampToInt(from), ClampToInt(to), first, end);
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
}

void Canvas::SetClearColor(int r, int g, int b) {
  clear_argb_ = Pack(static_cast<std::uint32_t>(std::clamp(r, 0, 255)), static_cast<std::uint32_t>(std::clamp(g, 0, 255)),
                     static_cast<std::uint32_t>(std::clamp(b, 0, 255)));
}

void Canvas::Clear() {
  if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
    // The C library's wide fill writes whole cache lines without reading
    // them first, as memset does: about half the time of a plain loop.
    std::wmemset(reinterpret_cast<wchar_t*>(pixels_.data()), static_cast<wchar_t>(clear_argb_), pixels_.size());
  } else {
    std::fill(pixels_.begin(), pixels_.end(), clear_argb_);
  }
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
  if (bytes == 0 || frame.rgba.size() < bytes || frame.premultiplied.size() < bytes) {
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
  const Texels texels{frame.rgba.data() + view_offset, frame.premultiplied.data() + view_offset, view_w, view_h,
                      frame.width, opaque_rows};
  const Tint tint{color_r_, color_g_, color_b_, (color_r_ & color_g_ & color_b_) == 255};
  if (blend_ == BlendMode::Alpha) {
    DrawPlaced<BlendMode::Alpha>(target, map, box, placement, texels, filtered, tint, FrameView{frame, view_x0, view_y0});
  } else {
    DrawPlaced<BlendMode::Mask>(target, map, box, placement, texels, filtered, tint, FrameView{frame, view_x0, view_y0});
  }
}

void Canvas::DrawText(std::string_view text, float x, float y) {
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
  if (placement.rotation_deg != 0.0f) {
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
    return;
  }
  // Unturned: every glyph column covers one run of screen columns and every
  // glyph row one run of screen rows, so only lit texels are visited. The
  // runs come from the same pixel-centre expressions as the turned path
  // (uy and vx are zero here, so RowX and RowY do not depend on the row).
  int col_start[kGlyphWidth], col_stop[kGlyphWidth];
  int row_start[kGlyphHeight], row_stop[kGlyphHeight];
  const double column_base = map.RowX(box.y0);
  GlyphRuns([&](int px) { return column_base + px * map.ux; }, box.x0, box.x1, kGlyphWidth, col_start, col_stop);
  GlyphRuns([&](int py) { return map.RowY(py) + box.x0 * map.uy; }, box.y0, box.y1, kGlyphHeight, row_start,
            row_stop);
  for (int j = 0; j < kGlyphHeight; ++j) {
    if (rows[j] == 0 || row_start[j] == row_stop[j]) {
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
      int from = width_;
      int to = 0;
      for (; i < kGlyphWidth && (rows[j] & (0x80u >> i)); ++i) {
        if (col_start[i] < col_stop[i]) {
          from = std::min(from, col_start[i]);
          to = std::max(to, col_stop[i]);
        }
      }
      if (from < to) {
        fill_from[fills] = from;
        fill_to[fills] = to;
        ++fills;
      }
    }
    for (int py = row_start[j]; py < row_stop[j]; ++py) {
      std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(py) * width_;
      for (int f = 0; f < fills; ++f) {
        std::fill(row + fill_from[f], row + fill_to[f], ink);
      }
    }
  }
}

}  // namespace platform

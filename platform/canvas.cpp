#include "canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "font.h"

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

// Keeps in [first, end) the steps k with 0 <= base + k * step < size. The
// estimate by division can be a step off at the edges; the corrections use
// the very expression the pixel loops use, which is monotone in k.
void NarrowAxis(double base, double step, int size, int& first, int& end) {
  auto inside = [&](int k) {
    const double local = base + k * step;
    return local >= 0.0 && local < size;
  };
  if (step == 0.0) {
    if (!inside(first)) {
      end = first;
    }
    return;
  }
  const int lo = first;
  const int hi = end;
  double from = 0.0;
  double to = 0.0;
  if (step > 0.0) {
    from = std::ceil(-base / step);
    to = std::ceil((size - base) / step);
  } else {
    from = std::floor((size - base) / step) + 1.0;
    to = std::floor(-base / step) + 1.0;
  }
  int a = std::clamp(ClampToInt(from), lo, hi);
  int b = std::clamp(ClampToInt(to), lo, hi);
  while (a < b && !inside(a)) ++a;
  while (a > lo && inside(a - 1)) --a;
  if (b < a) b = a;
  while (b > a && !inside(b - 1)) --b;
  while (b < hi && inside(b)) ++b;
  first = a;
  end = b;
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

std::uint32_t Div255(std::uint32_t value) { return (value + 127u) / 255u; }

std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaqueBlack | (r << 16) | (g << 8) | b; }

// Premultiplied source over the destination: src * colour + dst * (1 - a),
// rounded once.
inline void BlendOver(std::uint32_t& dst, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
               const Tint& tint) {
  if (a == 0 && (r | g | b) == 0) {
    return;
  }
  if (a == 255 && tint.white) {
    dst = Pack(r, g, b);
    return;
  }
  const std::uint32_t keep = 255u - a;
  const std::uint32_t out_r = Div255(r * tint.r + ((dst >> 16) & 255u) * keep);
  const std::uint32_t out_g = Div255(g * tint.g + ((dst >> 8) & 255u) * keep);
  const std::uint32_t out_b = Div255(b * tint.b + (dst & 255u) * keep);
  dst = Pack(std::min(out_r, 255u), std::min(out_g, 255u), std::min(out_b, 255u));
}

// BlendOver for a mix still in 1/256 of a level (MixedLanes): rounding it
// to whole levels first would add half a level to the blend's own.
inline void BlendMixOver(std::uint32_t& dst, std::uint64_t mix, const Tint& tint) {
  constexpr std::uint32_t kOpaque = 255u * 256u;
  const std::uint32_t r = static_cast<std::uint32_t>(mix & 0xFFFFu);
  const std::uint32_t g = static_cast<std::uint32_t>((mix >> 16) & 0xFFFFu);
  const std::uint32_t b = static_cast<std::uint32_t>((mix >> 32) & 0xFFFFu);
  const std::uint32_t a = static_cast<std::uint32_t>(mix >> 48);
  if (a == 0 && (r | g | b) == 0) {
    return;
  }
  const std::uint32_t keep = kOpaque - a;
  auto out = [&](std::uint32_t src, std::uint32_t colour, std::uint32_t below) {
    return std::min((src * colour + below * keep + kOpaque / 2) / kOpaque, 255u);
  };
  dst = Pack(out(r, tint.r, (dst >> 16) & 255u), out(g, tint.g, (dst >> 8) & 255u), out(b, tint.b, dst & 255u));
}

// Straight colour that replaces the destination (mask blending).
void Replace(std::uint32_t& dst, std::uint32_t r, std::uint32_t g, std::uint32_t b, const Tint& tint) {
  if (tint.white) {
    dst = Pack(r, g, b);
  } else {
    dst = Pack(Div255(r * tint.r), Div255(g * tint.g), Div255(b * tint.b));
  }
}

constexpr std::uint8_t kNoTexel[4] = {0, 0, 0, 0};

struct Texels {
  const std::uint8_t* rgba;
  const std::uint8_t* premultiplied;
  int width;
  int height;
  int stride;  // texels from one row to the next

  const std::uint8_t* Straight(int i, int j) const {
    return rgba + (static_cast<std::size_t>(j) * stride + i) * 4;
  }
  const std::uint8_t* Premul(int i, int j) const {
    return premultiplied + (static_cast<std::size_t>(j) * stride + i) * 4;
  }
  // Texels outside the picture count as fully transparent.
  const std::uint8_t* PremulOrNone(int i, int j) const {
    if (i < 0 || j < 0 || i >= width || j >= height) {
      return kNoTexel;
    }
    return Premul(i, j);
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

template <BlendMode kMode>
void PutNearest(std::uint32_t& dst, const Texels& texels, int i, int j, const Tint& tint) {
  if constexpr (kMode == BlendMode::Alpha) {
    const std::uint8_t* t = texels.Premul(i, j);
    BlendOver(dst, t[0], t[1], t[2], t[3], tint);
  } else {
    const std::uint8_t* t = texels.Straight(i, j);
    if (t[3] >= 128) {
      Replace(dst, t[0], t[1], t[2], tint);
    }
  }
}

struct Sample {
  std::uint32_t r, g, b, a;
};

// The four channels of a texel in 16-bit lanes (r lowest), so one multiply
// weighs them all and the weighted sum of four texels cannot carry between
// lanes.
inline std::uint64_t Lanes(const std::uint8_t* texel) {
  std::uint32_t packed;
  std::memcpy(&packed, texel, 4);
  if constexpr (std::endian::native == std::endian::big) {
    packed = (packed >> 24) | ((packed >> 8) & 0xFF00u) | ((packed << 8) & 0xFF0000u) | (packed << 24);
  }
  std::uint64_t lanes = packed;
  lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFull;
  return (lanes | (lanes << 8)) & 0x00FF00FF00FF00FFull;
}

// The four premultiplied channels mixed with weights in 1/256 that sum to
// exactly 256 (so an opaque area stays opaque), in 16-bit lanes (r lowest)
// holding 256 times the mixed value.
inline std::uint64_t MixedLanes(const Texels& texels, const Bilinear& at) {
  const std::uint8_t* p00;
  const std::uint8_t* p10;
  const std::uint8_t* p01;
  const std::uint8_t* p11;
  if (static_cast<unsigned>(at.i) < static_cast<unsigned>(texels.width - 1) &&
      static_cast<unsigned>(at.j) < static_cast<unsigned>(texels.height - 1)) {
    p00 = texels.Premul(at.i, at.j);
    p10 = p00 + 4;
    p01 = p00 + static_cast<std::size_t>(texels.stride) * 4;
    p11 = p01 + 4;
  } else {
    p00 = texels.PremulOrNone(at.i, at.j);
    p10 = texels.PremulOrNone(at.i + 1, at.j);
    p01 = texels.PremulOrNone(at.i, at.j + 1);
    p11 = texels.PremulOrNone(at.i + 1, at.j + 1);
  }
  // Worked out in 64 bits from the start: 256 - fx - fy alone goes below
  // zero whenever fx + fy > 256, and w11 only brings it back up after.
  const std::uint64_t fx = at.fx;
  const std::uint64_t fy = at.fy;
  const std::uint64_t w11 = (fx * fy + 128u) >> 8;
  const std::uint64_t w10 = fx - w11;
  const std::uint64_t w01 = fy - w11;
  const std::uint64_t w00 = 256u + w11 - fx - fy;
  return Lanes(p00) * w00 + Lanes(p10) * w10 + Lanes(p01) * w01 + Lanes(p11) * w11;
}

inline Sample SampleBilinear(const Texels& texels, const Bilinear& at) {
  constexpr std::uint64_t kHalf = 0x0080008000800080ull;
  const std::uint64_t sum = (MixedLanes(texels, at) + kHalf) >> 8;
  return Sample{static_cast<std::uint32_t>(sum & 255u), static_cast<std::uint32_t>((sum >> 16) & 255u),
                static_cast<std::uint32_t>((sum >> 32) & 255u), static_cast<std::uint32_t>((sum >> 48) & 255u)};
}

// Mask blending of a partly covered sample: its straight colour, from the
// straight texels weighted by how much each covers. Dividing the rounded
// premultiplied mix by its alpha instead would multiply the rounding by up
// to 255 / 128, two levels off at the edge of every sprite.
void ReplaceMixed(std::uint32_t& dst, const Texels& texels, const Bilinear& at, const Tint& tint) {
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
  if (coverage == 0) return;
  // One division for the three channels: sums stay below 2^24, so the
  // rounded-up reciprocal is off by less than 1/256 of a level.
  const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + coverage - 1) / coverage;
  auto straight = [&](std::uint32_t channel) {
    return std::min(static_cast<std::uint32_t>(((channel + coverage / 2) * reciprocal) >> 32), 255u);
  };
  Replace(dst, straight(sum[0]), straight(sum[1]), straight(sum[2]), tint);
}

// Writes one filtered sample. A sample that falls on a texel centre is that
// texel; under mask blending it keeps the texel's own straight colour, so an
// aligned picture shows exactly the colours it was made with.
template <BlendMode kMode>
void PutBilinear(std::uint32_t& dst, const Texels& texels, const Bilinear& at, const Tint& tint) {
  if (at.fx == 0 && at.fy == 0) {
    PutNearest<kMode>(dst, texels, at.i, at.j, tint);
    return;
  }
  if constexpr (kMode == BlendMode::Alpha) {
    BlendMixOver(dst, MixedLanes(texels, at), tint);
    return;
  }
  const Sample s = SampleBilinear(texels, at);
  if (s.a == 255) {
    Replace(dst, s.r, s.g, s.b, tint);  // un-premultiplying by 255 changes nothing
  } else if (s.a >= 128) {
    ReplaceMixed(dst, texels, at, tint);
  }
}

// Each covered span of a row, with the local coordinates of its first pixel.
template <typename PerSpan>
void ForEachSpan(const InverseMap& map, const Box& box, int width, int height, PerSpan&& per_span) {
  for (int py = box.y0; py < box.y1; ++py) {
    int first = box.x0;
    int end = box.x1;
    map.NarrowToRow(py, width, height, first, end);
    if (first < end) {
      per_span(py, first, end, map.RowX(py), map.RowY(py));
    }
  }
}

// Unturned, unscaled, and every pixel centre on a texel centre (or nearest
// sampling): one texel per pixel, walked along the row. A filtered sample on
// a texel centre is that texel, so both samplings take this path.
template <BlendMode kMode>
void DrawAligned(const Target& target, const InverseMap& map, const Box& box, const Texels& texels,
                 const Tint& tint) {
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    const int i0 = std::min(static_cast<int>(rx + first * map.ux), texels.width - 1);
    const int j = std::min(static_cast<int>(ry + first * map.uy), texels.height - 1);
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (kMode == BlendMode::Mask && tint.white) {
      // The hot case of whole pictures on whole pixels: a straight copy of
      // the texels that are not masked out.
      const std::uint8_t* t = texels.Straight(i0, j);
      for (int px = first; px < end; ++px, t += 4) {
        if (t[3] >= 128) {
          row[px] = Pack(t[0], t[1], t[2]);
        }
      }
      return;
    }
    for (int px = first; px < end; ++px) {
      PutNearest<kMode>(row[px], texels, i0 + (px - first), j, tint);
    }
  });
}

// Writes one premultiplied sample, taken at `at`, as the blend mode wants it.
template <BlendMode kMode>
void PutSample(std::uint32_t& dst, const std::uint8_t* s, const Texels& texels, const Bilinear& at, const Tint& tint) {
  if constexpr (kMode == BlendMode::Alpha) {
    BlendOver(dst, s[0], s[1], s[2], s[3], tint);
  } else if (s[3] == 255) {
    Replace(dst, s[0], s[1], s[2], tint);
  } else if (s[3] >= 128) {
    ReplaceMixed(dst, texels, at, tint);
  }
}

// Frames at least this large keep their samples for the last offset used.
constexpr int kCachedSamplesMinTexels = 256 * 256;

// The samples at Bilinear{i, j, fx, fy} for i in [-1, w), j in [-1, h):
// everything a shifted draw of this view can ask for.
void FillSampleCache(Frame::SampleCache& cache, const Texels& texels) {
  const int w = texels.width;
  const int h = texels.height;
  cache.samples.resize(static_cast<std::size_t>(w + 1) * (h + 1) * 4);
  std::uint8_t* out = cache.samples.data();
  for (int j = -1; j < h; ++j) {
    for (int i = -1; i < w; ++i, out += 4) {
      const Sample s = SampleBilinear(texels, Bilinear{i, j, cache.fx, cache.fy});
      out[0] = static_cast<std::uint8_t>(s.r);
      out[1] = static_cast<std::uint8_t>(s.g);
      out[2] = static_cast<std::uint8_t>(s.b);
      out[3] = static_cast<std::uint8_t>(s.a);
    }
  }
}

const Frame::SampleCache* CachedSamples(const Frame& frame, const Texels& texels, int view_x0, int view_y0,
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
  *cache = Frame::SampleCache{at.fx, at.fy, view_x0, view_y0, texels.width, texels.height, std::move(cache->samples)};
  FillSampleCache(*cache, texels);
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
      cache = CachedSamples(frame, texels, view_x0, view_y0, start);
      looked = true;
    }
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (cache != nullptr) {
      const std::uint8_t* s =
          &cache->samples[(static_cast<std::size_t>(start.j + 1) * (texels.width + 1) + (start.i + 1)) * 4];
      for (int px = first; px < end; ++px, s += 4) {
        PutSample<kMode>(row[px], s, texels, Bilinear{start.i + (px - first), start.j, start.fx, start.fy}, tint);
      }
      return;
    }
    for (int px = first; px < end; ++px) {
      PutBilinear<kMode>(row[px], texels, Bilinear{start.i + (px - first), start.j, start.fx, start.fy}, tint);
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
  ForEachSpan(map, box, texels.width, texels.height, [&](int py, int first, int end, double rx, double ry) {
    std::uint32_t* row = target.pixels + static_cast<std::size_t>(py) * target.width;
    if (filtered) {
      // Sample positions step in 32.32 fixed point from the span's first
      // centre; only coverage needs the exact per-pixel expression, and the
      // span already holds it.
      std::int64_t qx = FixedPoint32(rx + first * ux);
      std::int64_t qy = FixedPoint32(ry + first * uy);
      const std::int64_t step_x = std::llround(ux * 4294967296.0);
      const std::int64_t step_y = std::llround(uy * 4294967296.0);
      for (int px = first; px < end; ++px, qx += step_x, qy += step_y) {
        const Bilinear at{static_cast<int>(qx >> 32) - 1, static_cast<int>(qy >> 32) - 1,
                          static_cast<std::uint32_t>((qx >> 24) & 255), static_cast<std::uint32_t>((qy >> 24) & 255)};
        PutBilinear<kMode>(row[px], local_texels, at, local_tint);
      }
    } else {
      for (int px = first; px < end; ++px) {
        const int i = std::min(static_cast<int>(rx + px * ux), last_i);
        const int j = std::min(static_cast<int>(ry + px * uy), last_j);
        PutNearest<kMode>(row[px], local_texels, i, j, local_tint);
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

void Canvas::Clear() { std::fill(pixels_.begin(), pixels_.end(), clear_argb_); }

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
  const Texels texels{frame.rgba.data() + view_offset, frame.premultiplied.data() + view_offset, view_w, view_h,
                      frame.width};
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

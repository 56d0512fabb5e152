/*
 * Signed-distance shapes, a small random generator and the premultiplied canvas that the sprites
 * are painted on. A shape is a function that gives a point's distance to its edge, negative
 * inside. fill samples that function at each pixel centre inside the clip, turns the distance into
 * coverage and composites the paint over what is already there. Layers therefore stack in call
 * order, as with an outline filled before the body.
 */
#include "canvas.hpp"

namespace assets {

Color mix(const Color& p, const Color& q, double t) {
  return Color{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
               p.a + (q.a - p.a) * t};
}

std::uint32_t Rng::next() {
  // SplitMix64: tiny, fast and fully specified by its constants.
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // Only the upper 32 bits of the mixed word are returned.
  return static_cast<std::uint32_t>(z >> 32);
}

// The largest output, 4294967295, divides to just under 1, so the result stays in [0, 1).
double Rng::unit() { return static_cast<double>(next()) / 4294967296.0; }

double sd_circle(Vec2 p, Vec2 centre, double radius) {
  return std::hypot(p.x - centre.x, p.y - centre.y) - radius;
}

double sd_ellipse_approx(Vec2 p, Vec2 centre, double rx, double ry) {
  // First-order distance estimate; exact enough for the rims of small sprites.
  const double dx = (p.x - centre.x) / rx;
  const double dy = (p.y - centre.y) / ry;
  const double k0 = std::hypot(dx, dy);
  const double k1 = std::hypot(dx / rx, dy / ry);
  // At the centre both lengths are 0, so the smaller radius stands in for the depth rather than
  // dividing by zero.
  if (k1 == 0.0) return -std::min(rx, ry);
  // Example: with rx = ry = 2 and a point 4 away, k0 is 2 and k1 is 1, which gives 2, the exact
  // distance.
  return k0 * (k0 - 1.0) / k1;
}

double sd_segment(Vec2 p, Vec2 a, Vec2 b, double radius) {
  const double px = p.x - a.x;
  const double py = p.y - a.y;
  const double bx = b.x - a.x;
  const double by = b.y - a.y;
  const double len2 = bx * bx + by * by;
  // h projects p onto the segment, clamped to its ends. A zero-length segment uses point a, which
  // draws a dot of the given radius.
  const double h = len2 > 0.0 ? std::clamp((px * bx + py * by) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - bx * h, py - by * h) - radius;
}

double sd_polygon(Vec2 p, const std::vector<Vec2>& poly) {
  const std::size_t n = poly.size();
  // poly needs at least one vertex; the minimum starts from the squared distance to the first
  // vertex.
  double d = (p.x - poly[0].x) * (p.x - poly[0].x) + (p.y - poly[0].y) * (p.y - poly[0].y);
  double s = 1.0;
  // j trails i and starts at the last vertex, so the closing edge is measured too.
  for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    const double ex = poly[j].x - poly[i].x;
    const double ey = poly[j].y - poly[i].y;
    const double wx = p.x - poly[i].x;
    const double wy = p.y - poly[i].y;
    const double h = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    const double bx = wx - ex * h;
    const double by = wy - ey * h;
    d = std::min(d, bx * bx + by * by);
    const bool c1 = p.y >= poly[i].y;
    const bool c2 = p.y < poly[j].y;
    const bool c3 = ex * wy > ey * wx;
    // Each edge that straddles p's row on the matching side flips the sign, so an odd count makes
    // the distance negative (inside).
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// The clip starts as the whole canvas, and every pixel starts fully transparent.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      clip_x1_(width),
      clip_y1_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
              Color{0.0, 0.0, 0.0, 0.0}) {}

Color Canvas::at(int x, int y) const {
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void Canvas::set(int x, int y, const Color& premultiplied) {
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(x)] = premultiplied;
}

// The clip is clamped to the canvas but not reordered, so x0 >= x1 makes fill skip every column.
void Canvas::set_clip(int x0, int y0, int x1, int y1) {
  clip_x0_ = std::max(0, x0);
  clip_y0_ = std::max(0, y0);
  clip_x1_ = std::min(width_, x1);
  clip_y1_ = std::min(height_, y1);
}

void Canvas::composite(int x, int y, const Color& s) {
  Color d = at(x, y);
  // This is premultiplied "over": the destination keeps 1 - source alpha, so a source with alpha 1
  // replaces it.
  const double k = 1.0 - s.a;
  set(x, y, Color{s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k});
}

void Canvas::fill(const Field& sdf, const Paint& paint) {
  for (int y = clip_y0_; y < clip_y1_; ++y) {
    for (int x = clip_x0_; x < clip_x1_; ++x) {
      // Fields are sampled at pixel centres, shifted by the origin.
      const Vec2 p{x - ox_ + 0.5, y - oy_ + 0.5};
      const double d = sdf(p);
      // Coverage ramps across one pixel: a distance of -0.5 or less is full, 0.5 or more is none,
      // and 0 on the edge gives half.
      const double cover = std::clamp(0.5 - d, 0.0, 1.0);
      if (cover <= 0.0) continue;
      const Color c = paint(p);
      // Paint alpha is clamped, scaled by coverage and multiplied into the colour before
      // compositing.
      const double a = std::clamp(c.a, 0.0, 1.0) * cover;
      composite(x, y, Color{c.r * a, c.g * a, c.b * a, a});
    }
  }
}

void Canvas::fill(const Field& sdf, const Color& colour) {
  fill(sdf, [colour](Vec2) { return colour; });
}

}  // namespace assets

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace assets {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;
};

Color mix(const Color& p, const Color& q, double t);

// The generator owns its random numbers so that the output never depends on
// the standard library's engines or distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next();
  // Uniform in [0, 1).
  double unit();
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint64_t state_;
};

// Signed distances in pixels: negative inside, positive outside.
double sd_circle(Vec2 p, Vec2 centre, double radius);
double sd_ellipse_approx(Vec2 p, Vec2 centre, double rx, double ry);
double sd_segment(Vec2 p, Vec2 a, Vec2 b, double radius);
double sd_polygon(Vec2 p, const std::vector<Vec2>& poly);

// A colour image held as premultiplied floats, so that layers composite with
// the ordinary "over" rule and edges stay clean when written out.
class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  Color at(int x, int y) const;  // premultiplied
  void set(int x, int y, const Color& premultiplied);

  // Paints the shape given by a signed distance field with a one-pixel
  // anti-aliased rim; the colour function may vary the paint across the shape.
  using Field = std::function<double(Vec2)>;
  using Paint = std::function<Color(Vec2)>;
  void fill(const Field& sdf, const Paint& paint);
  void fill(const Field& sdf, const Color& colour);

  // Offsets every pixel of the region by (ox, oy) when sampling fields, so one
  // drawing routine can fill several cells of a sheet.
  void set_origin(int ox, int oy) { ox_ = ox; oy_ = oy; }
  void set_clip(int x0, int y0, int x1, int y1);

 private:
  void composite(int x, int y, const Color& src_premul);

  int width_;
  int height_;
  int ox_ = 0;
  int oy_ = 0;
  int clip_x0_ = 0;
  int clip_y0_ = 0;
  int clip_x1_;
  int clip_y1_;
  std::vector<Color> pixels_;
};

// Shapes and paints both sprite sets are drawn with.
inline Canvas::Field polygon(std::vector<Vec2> points) {
  return [points = std::move(points)](Vec2 p) { return sd_polygon(p, points); };
}

// The shape f, fattened by `by` pixels all round (an outline drawn under it).
inline Canvas::Field grown(Canvas::Field f, double by) {
  return [f = std::move(f), by](Vec2 p) { return f(p) - by; };
}

// From top at y0 to bottom at y1, flat beyond.
inline Canvas::Paint vertical(Color top, Color bottom, double y0, double y1) {
  return [=](Vec2 p) { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0, 1.0)); };
}

}  // namespace assets

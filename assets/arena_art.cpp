// Sprites of the arena shooter. The ship and the shot face their image's
// bottom edge: the game turns their +y axis along the direction of flight.
// Enemies are drawn turned by their flight angle itself, which points their
// +y axis along the flight mirrored left to right; so they have no front at
// all and look right at any angle.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "canvas.hpp"
#include "generators.hpp"
#include "output.hpp"

namespace assets {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<Vec2> regular(Vec2 c, double radius, int sides, double phase) {
  std::vector<Vec2> pts;
  for (int i = 0; i < sides; ++i) {
    const double a = phase + 2.0 * kPi * i / sides;
    pts.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return pts;
}

const Color kOutline{0.04, 0.05, 0.08, 1.0};

Canvas draw_player() {
  Canvas c(32, 32);
  // Nose at the bottom, swept wings and twin engines at the top.
  const Canvas::Field hull = polygon({{16.0, 30.5}, {20.0, 19.0}, {29.5, 8.5}, {28.5, 3.5},
                                      {21.0, 6.5}, {18.5, 2.5}, {13.5, 2.5}, {11.0, 6.5},
                                      {3.5, 3.5}, {2.5, 8.5}, {12.0, 19.0}});
  c.fill(grown(hull, 1.0), kOutline);
  c.fill(hull, vertical({0.62, 0.68, 0.78, 1.0}, {0.93, 0.96, 1.0, 1.0}, 3.0, 28.0));
  // Wing stripes mark the heading even at a glance.
  c.fill([](Vec2 p) { return sd_segment(p, {5.0, 6.0}, {12.5, 15.0}, 1.0); },
         Color{0.35, 0.85, 1.0, 1.0});
  c.fill([](Vec2 p) { return sd_segment(p, {27.0, 6.0}, {19.5, 15.0}, 1.0); },
         Color{0.35, 0.85, 1.0, 1.0});
  // Spine and cockpit.
  c.fill([](Vec2 p) { return sd_segment(p, {16.0, 5.0}, {16.0, 25.0}, 0.6); },
         Color{0.55, 0.62, 0.74, 1.0});
  c.fill([](Vec2 p) { return sd_ellipse_approx(p, {16.0, 19.0}, 2.6, 4.2); },
         Color{0.08, 0.20, 0.45, 1.0});
  c.fill([](Vec2 p) { return sd_ellipse_approx(p, {15.2, 17.8}, 0.9, 1.6); },
         Color{0.70, 0.90, 1.0, 1.0});
  // Engine glow at the back.
  for (double x : {14.0, 18.0}) {
    c.fill([x](Vec2 p) { return sd_circle(p, {x, 2.6}, 1.6); }, Color{1.0, 0.62, 0.18, 1.0});
    c.fill([x](Vec2 p) { return sd_circle(p, {x, 2.6}, 0.8); }, Color{1.0, 0.95, 0.7, 1.0});
  }
  return c;
}

Canvas draw_shot() {
  Canvas c(8, 16);
  // A tail that fades upward behind a hot head at the bottom.
  const Canvas::Field tail = polygon({{4.0, 0.5}, {5.6, 11.0}, {2.4, 11.0}});
  c.fill(tail, [](Vec2 p) {
    const double t = std::clamp((p.y - 0.5) / 11.0, 0.0, 1.0);
    Color col = mix(Color{1.0, 0.35, 0.05, 1.0}, Color{1.0, 0.9, 0.35, 1.0}, t);
    col.a = t * 0.95;
    return col;
  });
  c.fill([](Vec2 p) { return sd_circle(p, {4.0, 12.0}, 3.2); }, Color{1.0, 0.75, 0.2, 0.55});
  c.fill([](Vec2 p) { return sd_circle(p, {4.0, 12.0}, 2.3); }, Color{1.0, 0.95, 0.5, 1.0});
  c.fill([](Vec2 p) { return sd_circle(p, {4.0, 12.3}, 1.2); }, Color{1.0, 1.0, 1.0, 1.0});
  return c;
}

// Kind 0: slow and tough, a heavy red armoured hexagon.
Canvas draw_enemy_heavy() {
  Canvas c(32, 32);
  const Vec2 centre{16.0, 16.0};
  const Canvas::Field hex = polygon(regular(centre, 13.5, 6, kPi / 6.0));
  c.fill(grown(hex, 1.2), kOutline);
  c.fill(hex, vertical({0.95, 0.35, 0.30, 1.0}, {0.55, 0.06, 0.06, 1.0}, 2.0, 28.0));
  const Canvas::Field inner = polygon(regular(centre, 8.5, 6, kPi / 6.0));
  c.fill(grown(inner, 0.8), Color{0.30, 0.03, 0.03, 1.0});
  c.fill(inner, vertical({0.80, 0.18, 0.14, 1.0}, {0.62, 0.10, 0.08, 1.0}, 7.0, 23.0));
  // Rivets on the armour ring.
  for (const Vec2& v : regular(centre, 11.0, 6, 0.0)) {
    c.fill([v](Vec2 p) { return sd_circle(p, v, 0.9); }, Color{1.0, 0.75, 0.6, 1.0});
  }
  c.fill([centre](Vec2 p) { return sd_circle(p, centre, 3.6); }, Color{1.0, 0.55, 0.1, 1.0});
  c.fill([centre](Vec2 p) { return sd_circle(p, centre, 1.8); }, Color{1.0, 0.95, 0.6, 1.0});
  return c;
}

// Kind 1: medium, a teal diamond.
Canvas draw_enemy_medium() {
  Canvas c(32, 32);
  const Canvas::Field body = polygon({{16.0, 30.0}, {28.5, 16.0}, {16.0, 2.0}, {3.5, 16.0}});
  c.fill(grown(body, 1.2), kOutline);
  c.fill(body, [](Vec2 p) {
    // Two-tone facets split along the spine give the diamond depth.
    const Color lit{0.35, 0.95, 0.80, 1.0};
    const Color dark{0.05, 0.55, 0.50, 1.0};
    return p.x < 16.0 ? lit : dark;
  });
  const Canvas::Field core = polygon({{16.0, 24.0}, {22.5, 16.0}, {16.0, 8.0}, {9.5, 16.0}});
  c.fill(grown(core, 0.8), Color{0.02, 0.25, 0.25, 1.0});
  c.fill(core, vertical({0.10, 0.45, 0.45, 1.0}, {0.05, 0.30, 0.32, 1.0}, 8.0, 24.0));
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 16.0}, 2.8); }, Color{0.75, 1.0, 0.4, 1.0});
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 16.0}, 1.3); }, Color{1.0, 1.0, 0.9, 1.0});
  return c;
}

// Kind 2: fast and fragile, a small yellow four-pointed star.
Canvas draw_enemy_fast() {
  Canvas c(32, 32);
  const Vec2 centre{16.0, 16.0};
  std::vector<Vec2> points;
  for (int i = 0; i < 8; ++i) {
    const double radius = i % 2 == 0 ? 12.5 : 4.5;
    const double a = kPi / 4.0 * i;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  const Canvas::Field star = polygon(points);
  c.fill(grown(star, 1.1), kOutline);
  c.fill(star, [centre](Vec2 p) {
    const double t = std::clamp(std::hypot(p.x - centre.x, p.y - centre.y) / 12.5, 0.0, 1.0);
    return mix(Color{1.0, 0.98, 0.60, 1.0}, Color{1.0, 0.70, 0.10, 1.0}, t);
  });
  c.fill([centre](Vec2 p) { return sd_circle(p, centre, 2.2); }, Color{0.75, 0.40, 0.05, 1.0});
  return c;
}

}  // namespace

void generate_arena(const std::filesystem::path& out_dir) {
  const std::filesystem::path gfx = out_dir / "gfx";
  std::filesystem::create_directories(gfx);
  write_png(gfx / "player.png", to_rgba(draw_player()));
  write_png(gfx / "shoot.png", to_rgba(draw_shot()));
  write_png(gfx / "enemy1.png", to_rgba(draw_enemy_heavy()));
  write_png(gfx / "enemy2.png", to_rgba(draw_enemy_medium()));
  write_png(gfx / "enemy3.png", to_rgba(draw_enemy_fast()));
}

}  // namespace assets

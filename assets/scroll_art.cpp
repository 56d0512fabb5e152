// Images of the scrolling shooter. The game draws them with mask blending, so
// every shape is written with hard edges against the 255,0,255 mask colour.

#include "scroll_art.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 640;
// Each of the three stacked frames is 960 rows tall; the overlay frame draws only its first 480
// rows.
constexpr int kFrameHeight = 960;
constexpr int kVisibleRows = 480;

// Near-black outline colour shared by many of the sprites.
const Color kOutline{0.05, 0.05, 0.10, 1.0};

// ---- frame 0: space -------------------------------------------------------

std::uint32_t hash3(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Mixes each coordinate with its own constant, folds them together with xor, then runs xor-shift
  // and multiply rounds so neighbouring lattice points give unrelated 32-bit values; all
  // arithmetic wraps modulo 2^32.
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ z * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Value noise whose lattice wraps vertically, so a tile repeats seamlessly.
double periodic_noise(double x, double y, int cell, int period_cells, std::uint32_t layer) {
  // The point is expressed in lattice cells: ix, iy is the cell's top-left corner and tx, ty the
  // position inside it, in [0, 1).
  const double fx = x / cell;
  const double fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  const double tx = fx - ix;
  const double ty = fy - iy;
  auto value = [&](int gx, int gy) {
    // Rows wrap modulo period_cells, bringing negative rows into range too, so lattice row
    // period_cells is row 0: with cell 160 and period 3, y 470 blends rows 2 and 0, and the tile's
    // bottom meets its top.
    const int wy = ((gy % period_cells) + period_cells) % period_cells;
    // Columns do not wrap; dividing by the largest 32-bit value scales the hash to [0, 1].
    return hash3(static_cast<std::uint32_t>(gx + 1000), static_cast<std::uint32_t>(wy), layer) /
           4294967295.0;
  };
  // Smoothstep weights 3t² - 2t³ flatten the blend at cell edges and hide the lattice; e.g. t 0.25
  // gives 0.156.
  const double sx = tx * tx * (3.0 - 2.0 * tx);
  const double sy = ty * ty * (3.0 - 2.0 * ty);
  const double top = value(ix, iy) + (value(ix + 1, iy) - value(ix, iy)) * sx;
  const double bottom = value(ix, iy + 1) + (value(ix + 1, iy + 1) - value(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

double nebula_density(double x, double y, std::uint32_t layer) {
  // Cell sizes divide the 480-row tile so every octave wraps with it.
  double sum = 0.0;
  // Weights 0.5, 0.25, 0.125 and 0.0625 sum to 0.9375; dividing by that sum keeps the result in
  // [0, 1], like each octave.
  double weight = 0.5;
  double norm = 0.0;
  for (int cell : {160, 80, 40, 20}) {
    // The periods come out as 3, 6, 12 and 24 cells, and adding the cell size to layer gives each
    // octave its own hash input.
    sum += weight * periodic_noise(x, y, cell, kVisibleRows / cell, layer + static_cast<std::uint32_t>(cell));
    norm += weight;
    weight *= 0.5;
  }
  return sum / norm;
}

double smooth_band(double v, double lo, double hi) {
  // Values below lo give 0, values above hi give 1, smooth in between; e.g. v 0.55 in 0.30..0.80
  // is t 0.5 and returns 0.5. hi must exceed lo.
  const double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

void draw_space(Canvas& c) {
  // One 640x480 tile is computed once and copied twice into the frame further down.
  std::vector<Color> tile(static_cast<std::size_t>(kWidth * kVisibleRows));
  for (int y = 0; y < kVisibleRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Two density fields with different layer seeds give independent blue and violet clouds;
      // each is thresholded so only the denser parts glow over a near-black base.
      const double blue = smooth_band(nebula_density(x, y, 11), 0.30, 0.80) * 0.75;
      const double violet = smooth_band(nebula_density(x, y, 97), 0.40, 0.85) * 0.7;
      tile[static_cast<std::size_t>(y * kWidth + x)] =
          Color{0.012 + 0.10 * violet, 0.016 + 0.05 * blue + 0.02 * violet,
                0.045 + 0.16 * blue + 0.10 * violet, 1.0};
    }
  }
  Rng rng(0x5EED0001);
  auto add_star = [&](double sx, double sy, double radius, Color tint, double brightness) {
    // A reach of three radii covers the Gaussian until it is negligible; e.g. radius 0.45 gives
    // reach 2, a 5x5 patch.
    const int reach = static_cast<int>(std::ceil(radius * 3.0));
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = static_cast<int>(std::floor(sx)) + dx;
        // Columns past either side are dropped, while rows wrap modulo 480, so a star near the top
        // or bottom spills into the other edge and the tile still joins seamlessly.
        if (px < 0 || px >= kWidth) continue;
        const int py = ((static_cast<int>(std::floor(sy)) + dy) % kVisibleRows + kVisibleRows) %
                       kVisibleRows;
        const double ddx = px + 0.5 - sx;
        // The distance uses the unwrapped row, so the falloff stays correct for wrapped pixels.
        const double ddy = static_cast<int>(std::floor(sy)) + dy + 0.5 - sy;
        const double k = brightness * std::exp(-(ddx * ddx + ddy * ddy) / (2.0 * radius * radius));
        Color& t = tile[static_cast<std::size_t>(py * kWidth + px)];
        // Light adds and saturates at 1, so overlapping stars brighten without exceeding full
        // intensity.
        t.r = std::min(1.0, t.r + tint.r * k);
        t.g = std::min(1.0, t.g + tint.g * k);
        t.b = std::min(1.0, t.b + tint.b * k);
      }
    }
  };
  const std::array<Color, 4> tints{Color{1.0, 1.0, 1.0, 1.0}, Color{0.75, 0.85, 1.0, 1.0},
                                   Color{1.0, 0.92, 0.75, 1.0}, Color{0.85, 0.8, 1.0, 1.0}};
  // 420 stars from a constant-seeded generator; the roll makes about 80% faint small stars, 17%
  // medium ones and 3% large ones with rays.
  for (int i = 0; i < 420; ++i) {
    const double sx = rng.range(0.0, kWidth);
    const double sy = rng.range(0.0, kVisibleRows);
    const Color tint = tints[rng.next() % tints.size()];
    const double roll = rng.unit();
    if (roll < 0.80) {
      add_star(sx, sy, 0.45, tint, rng.range(0.25, 0.6));
    } else if (roll < 0.97) {
      add_star(sx, sy, 0.6, tint, rng.range(0.6, 1.0));
    } else {
      add_star(sx, sy, 0.9, tint, 1.0);
      // A faint cross of light marks the few bright stars.
      for (int k = 2; k <= 5; ++k) {
        // Ray strength falls as 0.45/k: 0.225 two pixels out, 0.09 at five.
        const double fade = 0.45 / k;
        add_star(sx + k, sy, 0.5, tint, fade);
        add_star(sx - k, sy, 0.5, tint, fade);
        add_star(sx, sy + k, 0.5, tint, fade);
        add_star(sx, sy - k, 0.5, tint, fade);
      }
    }
  }
  // The lower half repeats the upper half so the scroll wraps without a jump.
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      c.set(x, y, tile[static_cast<std::size_t>((y % kVisibleRows) * kWidth + x)]);
    }
  }
}

// ---- frame 1: the overlay -------------------------------------------------

void draw_panel(Canvas& c, int top, int x0, int x1, bool field_on_right) {
  // Seeding with x0 gives the two panels different grain.
  Rng rng(0x5EED0002 + static_cast<std::uint64_t>(x0));
  // One random offset per column makes vertical streaks, combined below with a slow sine shading
  // along y.
  std::vector<double> grain(static_cast<std::size_t>(x1 - x0));
  for (double& g : grain) g = rng.range(-0.025, 0.025);
  const int inner = field_on_right ? x1 - 1 : x0;  // column next to the playfield
  for (int y = 0; y < kVisibleRows; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Distance in columns from the playfield edge; it drives the lip, plate and rivet placement
      // below.
      const int from_field = std::abs(x - inner);
      double v = 0.30 + grain[static_cast<std::size_t>(x - x0)] + 0.04 * std::sin(y * 0.05);
      Color col{v * 0.92, v * 0.97, v * 1.08, 1.0};
      // A raised lip along the playfield edge: light face, dark groove.
      if (from_field < 2) {
        col = Color{0.08, 0.09, 0.12, 1.0};
      } else if (from_field < 5) {
        col = Color{0.62, 0.66, 0.74, 1.0};
      } else if (from_field < 7) {
        col = Color{0.16, 0.17, 0.21, 1.0};
      }
      // Recessed plates every 96 rows with rivets at their corners.
      const int plate_row = y % 96;
      // Plate seams span from 16 columns off the field to 10 from the outer edge: a dark row 8
      // over a light row 9 in each 96-row period.
      if (from_field >= 16 && from_field < (x1 - x0) - 10) {
        if (plate_row == 8) col = Color{0.14, 0.15, 0.19, 1.0};
        if (plate_row == 9) col = Color{0.45, 0.48, 0.55, 1.0};
      }
      c.set(x, top + y, col);
    }
    const int plate_row = y % 96;
    // Rivets sit at rows 20 and 76 of each 96-row period, 20 columns in from each side of the
    // panel.
    if (plate_row == 20 || plate_row == 76) {
      for (int rx : {x0 + 20, x1 - 21}) {
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            // Keeps offsets with dx² + dy² ≤ 5, a 21-pixel disc; dx + dy < 0 lights its upper-left
            // part.
            if (dx * dx + dy * dy > 5) continue;
            const bool lit = dx + dy < 0;
            // Rivet pixels are kept within the 480 rows the panel draws.
            if (y + dy >= 0 && y + dy < kVisibleRows) {
              c.set(rx + dx, top + y + dy,
                    lit ? Color{0.75, 0.78, 0.85, 1.0} : Color{0.12, 0.13, 0.16, 1.0});
            }
          }
        }
      }
    }
  }
  // A column of indicator lights down the middle of the panel.
  const double cx = (x0 + x1) / 2.0;
  // Five lamps from row 120 to 360, 60 apart, alternating cyan and orange; each is a dark radius-6
  // bezel, a radius-4 lamp and an offset highlight, painted in that order so each overlays the
  // last.
  for (int i = 0; i < 5; ++i) {
    const double cy = 120.0 + i * 60.0;
    const Color lamp = i % 2 == 0 ? Color{0.2, 0.85, 1.0, 1.0} : Color{1.0, 0.55, 0.15, 1.0};
    c.fill([=](Vec2 p) { return sd_circle(p, {cx, top + cy}, 6.0); }, Color{0.07, 0.08, 0.1, 1.0});
    c.fill([=](Vec2 p) { return sd_circle(p, {cx, top + cy}, 4.0); }, lamp);
    c.fill([=](Vec2 p) { return sd_circle(p, {cx - 1.2, top + cy - 1.2}, 1.3); },
           Color{1.0, 1.0, 1.0, 1.0});
  }
}

void draw_overlay(Canvas& c, int top) {
  // Sprites at the playfield's right bound (x 500) reach 32 pixels further.
  draw_panel(c, top, 0, 108, true);
  // Both panels are 108 wide: the left covers columns 0 to 107 and this one 532 to 639, so x1 is
  // exclusive.
  draw_panel(c, top, 532, kWidth, false);
}

// ---- frame 2: the title ---------------------------------------------------

struct Glyph {
  char ch;
  // Seven rows of five characters, '#' for an ink dot and '.' for none.
  std::array<std::string_view, 7> rows;
};

// Covers the letters of the title and prompt strings plus a blank, looked up by linear search in
// glyph().
constexpr std::array<Glyph, 15> kGlyphs{{
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
}};

const Glyph& glyph(char ch) {
  for (const Glyph& g : kGlyphs) {
    if (g.ch == ch) return g;
  }
  // Any character not in the table falls back to the last entry, the blank, so it renders as empty
  // space.
  return kGlyphs.back();
}

// A boolean picture of text in the block font, each font dot cell x cell pixels.
class TextMask {
 public:
  TextMask(std::string_view text, int cell) : text_(text), cell_(cell) {}
  // Each character takes six dot columns, five of glyph and one gap, less the trailing gap: NOVA
  // at cell 14 is (4 × 6 - 1) × 14 = 322 pixels wide and 98 high.
  int width() const { return (static_cast<int>(text_.size()) * 6 - 1) * cell_; }
  int height() const { return 7 * cell_; }
  bool at(int x, int y) const {
    // Out-of-range points read as empty, so callers may probe beyond the edges for outlines and
    // bevels.
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    // x maps to a dot column, then to a character and a column inside it, where column 5 is the
    // gap; e.g. cell 14, x 100 is dot column 7, the second character's column 1.
    const int col = x / cell_;
    const int ch = col / 6;
    const int gx = col % 6;
    if (gx == 5) return false;
    return glyph(text_[static_cast<std::size_t>(ch)]).rows[static_cast<std::size_t>(y / cell_)]
               [static_cast<std::size_t>(gx)] == '#';
  }

 private:
  std::string_view text_;
  int cell_;
};

bool near_mask(const TextMask& m, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      // The r² + r bound rounds the disc outward: for radius 3 offsets up to 12 pass, so (3, 1)
      // and (2, 2) count but (3, 2) does not. Each call probes up to (2r + 1)² points.
      if (dx * dx + dy * dy <= radius * radius + radius && m.at(x + dx, y + dy)) return true;
    }
  }
  return false;
}

// Big bevelled letters with a dark outline and a drop shadow.
void draw_title_word(Canvas& c, std::string_view word, int cell, int top) {
  const TextMask m(word, cell);
  // Centred horizontally: NOVA, 322 wide, starts at column 159.
  const int left = (kWidth - m.width()) / 2;
  const int outline = 3;
  const int shadow = 5;
  // At cells 14 and 12 the bevel is 3 pixels.
  const int bevel = std::max(2, cell / 4);
  // The loop runs outline pixels past the letters on top and left and outline plus shadow on
  // bottom and right, so the offset shadow is fully covered.
  for (int y = -outline; y < m.height() + outline + shadow; ++y) {
    for (int x = -outline; x < m.width() + outline + shadow; ++x) {
      Color col;
      if (m.at(x, y)) {
        // Ink blends from yellow at the glyphs' top to orange at the bottom.
        const double t = static_cast<double>(y) / m.height();
        col = mix(Color{1.0, 0.93, 0.45, 1.0}, Color{0.93, 0.33, 0.10, 1.0}, t);
        // A pixel with empty space bevel pixels to its left or above lies on an upper-left edge
        // and is lightened; one with empty space to its right or below is darkened. At corners the
        // first test wins.
        if (!m.at(x - bevel, y) || !m.at(x, y - bevel)) {
          col = mix(col, Color{1.0, 1.0, 0.9, 1.0}, 0.6);
        } else if (!m.at(x + bevel, y) || !m.at(x, y + bevel)) {
          col = mix(col, Color{0.45, 0.10, 0.05, 1.0}, 0.55);
        }
      } else if (near_mask(m, x, y, outline)) {
        col = Color{0.08, 0.04, 0.16, 1.0};
      } else if (near_mask(m, x - shadow, y - shadow, outline)) {
        col = Color{0.02, 0.02, 0.05, 1.0};
      } else {
        continue;
      }
      c.set(left + x, top + y, col);
    }
  }
}

void draw_text_line(Canvas& c, std::string_view text, int cell, int top, Color ink) {
  const TextMask m(text, cell);
  // Plain single-colour text with no outline; at cell 3, PRESS ENTER TO START is 357 wide and
  // starts at column 141, inside the plate's 118 to 522.
  const int left = (kWidth - m.width()) / 2;
  for (int y = 0; y < m.height(); ++y) {
    for (int x = 0; x < m.width(); ++x) {
      if (m.at(x, y)) c.set(left + x, top + y, ink);
    }
  }
}

void draw_title(Canvas& c, int top) {
  // NOVA covers rows 80 to 177 of the frame; STRIKE, 420 wide at cell 12, covers rows 200 to 283.
  draw_title_word(c, "NOVA", 14, top + 80);
  draw_title_word(c, "STRIKE", 12, top + 200);

  // A dark plate keeps the prompts readable over any part of the starfield.
  const double px0 = 118.0;
  const double px1 = 522.0;
  const double py0 = top + 320.0;
  const double py1 = top + 412.0;
  // Signed distance to a rounded rectangle with corner radius 10; inset shrinks both half-sizes,
  // so the inset-3 fill leaves a 3-pixel pale border from the first fill.
  auto plate = [=](Vec2 p, double inset) {
    const double hx = (px1 - px0) / 2.0 - inset;
    const double hy = (py1 - py0) / 2.0 - inset;
    const double r = 10.0;
    // qx and qy say how far p lies past the box edges once the corners are pulled in by r; the
    // hypot term handles outside corners and the min term gives negative values inside.
    const double qx = std::fabs(p.x - (px0 + px1) / 2.0) - hx + r;
    const double qy = std::fabs(p.y - (py0 + py1) / 2.0) - hy + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
  };
  c.fill([=](Vec2 p) { return plate(p, 0.0); }, Color{0.55, 0.62, 0.80, 1.0});
  c.fill([=](Vec2 p) { return plate(p, 3.0); },
         vertical({0.07, 0.09, 0.20, 1.0}, {0.03, 0.04, 0.10, 1.0}, py0, py1));
  draw_text_line(c, "PRESS ENTER TO START", 3, top + 338, Color{1.0, 1.0, 1.0, 1.0});
  draw_text_line(c, "ESC TO QUIT", 3, top + 375, Color{0.65, 0.85, 1.0, 1.0});
}

// ---- the sprite sheet -----------------------------------------------------

void draw_ship(Canvas& c) {
  // 32x48, nose up; the gun pods sit at the wing tips where the volleys start.
  const Canvas::Field hull =
      polygon({{16.0, 0.5}, {20.0, 11.0}, {21.0, 24.0}, {31.0, 33.0}, {31.0, 41.0}, {22.0, 39.0},
               {20.0, 45.0}, {12.0, 45.0}, {10.0, 39.0}, {1.0, 41.0}, {1.0, 33.0}, {11.0, 24.0},
               {12.0, 11.0}});
  // The gun pod outlines go down first, so the hull's outline and fill cover their inner parts.
  for (double x : {2.5, 29.5}) {
    c.fill([x](Vec2 p) { return sd_segment(p, {x, 26.0}, {x, 42.0}, 2.2); }, kOutline);
  }
  // The hull grown by one pixel and painted dark before the hull itself leaves a one-pixel
  // outline.
  c.fill(grown(hull, 1.0), kOutline);
  c.fill(hull, [](Vec2 p) {
    const Color light{0.85, 0.90, 0.97, 1.0};
    const Color shade{0.45, 0.52, 0.65, 1.0};
    // Light from the upper left: the right half of the hull lies in shadow.
    Color col = mix(light, shade, std::clamp((p.y - 4.0) / 44.0, 0.0, 1.0) * 0.6);
    if (p.x > 16.0) col = mix(col, shade, 0.45);
    return col;
  });
  for (double x : {2.5, 29.5}) {
    c.fill([x](Vec2 p) { return sd_segment(p, {x, 27.0}, {x, 41.0}, 1.3); },
           Color{0.60, 0.64, 0.72, 1.0});
    // A short orange tip at the top of each pod.
    c.fill([x](Vec2 p) { return sd_segment(p, {x, 27.0}, {x, 29.0}, 1.0); },
           Color{1.0, 0.75, 0.25, 1.0});
  }
  c.fill([](Vec2 p) { return sd_segment(p, {6.0, 36.0}, {12.0, 31.0}, 1.0); },
         Color{0.90, 0.25, 0.20, 1.0});
  c.fill([](Vec2 p) { return sd_segment(p, {26.0, 36.0}, {20.0, 31.0}, 1.0); },
         Color{0.90, 0.25, 0.20, 1.0});
  // Canopy: dark outline, blue glass, then a small highlight up and left of centre.
  c.fill([](Vec2 p) { return sd_ellipse_approx(p, {16.0, 16.0}, 2.8, 5.0); }, kOutline);
  c.fill([](Vec2 p) { return sd_ellipse_approx(p, {16.0, 16.0}, 2.0, 4.2); },
         Color{0.15, 0.45, 0.85, 1.0});
  c.fill([](Vec2 p) { return sd_ellipse_approx(p, {15.3, 14.5}, 0.8, 1.8); },
         Color{0.75, 0.95, 1.0, 1.0});
  // Two exhaust flames at the tail, x 14 and 18, each with a pale core.
  for (double x : {14.0, 18.0}) {
    c.fill([x](Vec2 p) { return sd_segment(p, {x, 45.0}, {x, 46.5}, 1.5); },
           Color{1.0, 0.55, 0.15, 1.0});
    c.fill([x](Vec2 p) { return sd_circle(p, {x, 45.5}, 0.8); }, Color{1.0, 0.95, 0.6, 1.0});
  }
}

void draw_ship_shot(Canvas& c) {
  // A capsule of radius 3 from y 3 to 5, so 6 wide and 8 tall, with a thinner pale core.
  c.fill([](Vec2 p) { return sd_segment(p, {3.0, 3.0}, {3.0, 5.0}, 3.0); },
         Color{0.2, 0.85, 1.0, 1.0});
  c.fill([](Vec2 p) { return sd_segment(p, {3.0, 2.5}, {3.0, 5.5}, 1.5); },
         Color{0.9, 1.0, 1.0, 1.0});
}

void draw_enemy_shot(Canvas& c) {
  c.fill([](Vec2 p) { return sd_circle(p, {3.0, 3.0}, 3.0); }, Color{0.95, 0.15, 0.10, 1.0});
  c.fill([](Vec2 p) { return sd_circle(p, {3.0, 3.0}, 1.6); }, Color{1.0, 0.85, 0.35, 1.0});
}

// Kind 3 fires aimed bursts: a violet saucer with a turret barrel pointing down.
void draw_enemy_gunner(Canvas& c) {
  // The barrel is drawn before the saucer, so only the part below the disc, down to about y 32,
  // stays visible.
  c.fill([](Vec2 p) { return sd_segment(p, {16.0, 16.0}, {16.0, 29.0}, 3.2); }, kOutline);
  c.fill([](Vec2 p) { return sd_segment(p, {16.0, 16.0}, {16.0, 28.5}, 2.0); },
         Color{0.62, 0.62, 0.70, 1.0});
  const Canvas::Field disc = [](Vec2 p) { return sd_ellipse_approx(p, {16.0, 15.0}, 15.0, 8.5); };
  // The disc itself is painted as outline, and the fill shrunk by 1.2 leaves that rim.
  c.fill(grown(disc, 0.0), kOutline);
  c.fill(grown(disc, -1.2), vertical({0.62, 0.52, 1.0, 1.0}, {0.30, 0.18, 0.62, 1.0}, 7.0, 23.0));
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 12.0}, 6.5); }, kOutline);
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 12.0}, 5.3); },
         vertical({0.75, 1.0, 0.95, 1.0}, {0.20, 0.60, 0.65, 1.0}, 7.0, 17.0));
  c.fill([](Vec2 p) { return sd_circle(p, {14.2, 10.2}, 1.6); }, Color{1.0, 1.0, 1.0, 1.0});
  // Four yellow lights along the rim at y 17.5.
  for (double x : {5.0, 10.5, 21.5, 27.0}) {
    c.fill([x](Vec2 p) { return sd_circle(p, {x, 17.5}, 1.3); }, Color{1.0, 0.85, 0.2, 1.0});
  }
}

// Kind 4 falls and bursts into rings: an orange spiked mine.
void draw_enemy_mine(Canvas& c) {
  const Vec2 centre{16.0, 16.0};
  std::vector<Vec2> star;
  // Sixteen points 22.5 degrees apart alternate between radius 15.2 and 9.5, giving eight spikes;
  // sin for x and cos for y put the first tip straight below the centre.
  for (int i = 0; i < 16; ++i) {
    const double a = kPi * i / 8.0;
    const double r = i % 2 == 0 ? 15.2 : 9.5;
    star.push_back({centre.x + r * std::sin(a), centre.y + r * std::cos(a)});
  }
  const Canvas::Field spikes = polygon(star);
  c.fill(spikes, kOutline);
  c.fill(grown(spikes, -1.1), Color{0.75, 0.35, 0.08, 1.0});
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 10.0); }, kOutline);
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 8.9); },
         vertical({1.0, 0.72, 0.30, 1.0}, {0.80, 0.32, 0.05, 1.0}, 7.0, 25.0));
  // Taking the absolute distance and subtracting 0.9 turns the circle into a ring about 1.8 pixels
  // wide around radius 5.5.
  c.fill([=](Vec2 p) { return std::fabs(sd_circle(p, centre, 5.5)) - 0.9; },
         Color{0.45, 0.12, 0.02, 1.0});
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 3.0); }, Color{1.0, 0.2, 0.1, 1.0});
  c.fill([=](Vec2 p) { return sd_circle(p, {centre.x - 0.8, centre.y - 0.8}, 1.3); },
         Color{1.0, 0.9, 0.6, 1.0});
}

// Kind 5 crosses sideways and sprays: a wide green batwing with three nozzles.
void draw_enemy_sprayer(Canvas& c) {
  // The outline is symmetric about x 16 and spans x 0.8 to 31.2.
  const Canvas::Field wing =
      polygon({{0.8, 10.0}, {9.0, 4.0}, {16.0, 8.0}, {23.0, 4.0}, {31.2, 10.0}, {27.0, 21.0},
               {20.0, 20.0}, {16.0, 27.0}, {12.0, 20.0}, {5.0, 21.0}});
  c.fill(wing, kOutline);
  // Shrinking by 1.2 leaves the dark outline; the fill darkens from y 5 down to y 25.
  c.fill(grown(wing, -1.2), [](Vec2 p) {
    const Color lit{0.45, 0.95, 0.35, 1.0};
    const Color dark{0.10, 0.50, 0.15, 1.0};
    return mix(lit, dark, std::clamp((p.y - 5.0) / 20.0, 0.0, 1.0));
  });
  c.fill([](Vec2 p) { return sd_segment(p, {4.0, 11.0}, {12.0, 15.0}, 0.9); },
         Color{0.05, 0.30, 0.10, 1.0});
  c.fill([](Vec2 p) { return sd_segment(p, {28.0, 11.0}, {20.0, 15.0}, 0.9); },
         Color{0.05, 0.30, 0.10, 1.0});
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 15.0}, 3.2); }, kOutline);
  c.fill([](Vec2 p) { return sd_circle(p, {16.0, 15.0}, 2.2); }, Color{1.0, 0.35, 0.85, 1.0});
  // Three nozzles along the trailing edge, each an outlined yellow dot.
  for (const Vec2 v : {Vec2{7.0, 21.0}, Vec2{16.0, 26.0}, Vec2{25.0, 21.0}}) {
    c.fill([v](Vec2 p) { return sd_circle(p, v, 2.2); }, kOutline);
    c.fill([v](Vec2 p) { return sd_circle(p, v, 1.2); }, Color{1.0, 0.95, 0.4, 1.0});
  }
}

// The bonus: a faceted cyan gem in a gold ring, 24x24.
void draw_bonus(Canvas& c) {
  const Vec2 centre{12.0, 12.0};
  // Nested circles: outline to radius 12, gold to 11, dark inside 8.5, so the gold ring is 2.5
  // pixels wide.
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 12.0); }, kOutline);
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 11.0); },
         vertical({1.0, 0.92, 0.45, 1.0}, {0.80, 0.50, 0.08, 1.0}, 1.0, 23.0));
  c.fill([=](Vec2 p) { return sd_circle(p, centre, 8.5); }, Color{0.35, 0.20, 0.03, 1.0});
  const std::vector<Vec2> gem{{12.0, 4.0}, {19.0, 10.0}, {12.0, 20.5}, {5.0, 10.0}};
  // The quadrant split at y 10 and x 12 matches the diamond's widest row and its vertical axis.
  c.fill(polygon(gem), [](Vec2 p) {
    // Four facets, lit from the upper left.
    const bool upper = p.y < 10.0;
    const bool left = p.x < 12.0;
    if (upper && left) return Color{0.85, 1.0, 1.0, 1.0};
    if (upper) return Color{0.45, 0.90, 1.0, 1.0};
    if (left) return Color{0.20, 0.70, 0.95, 1.0};
    return Color{0.08, 0.40, 0.75, 1.0};
  });
  c.fill([](Vec2 p) { return sd_circle(p, {9.0, 8.0}, 1.1); }, Color{1.0, 1.0, 1.0, 1.0});
}

// The shield: a thin ring fitted to the 48x64 area around the ship.
void draw_shield(Canvas& c) {
  const Vec2 centre{24.0, 32.0};
  // The absolute ellipse distance minus 1.4 gives a band about 2.8 pixels wide; with centre 24, 32
  // and radii 22.5 and 30.5, its outer edge nearly reaches the 48x64 box.
  c.fill([=](Vec2 p) { return std::fabs(sd_ellipse_approx(p, centre, 22.5, 30.5)) - 1.4; },
         [=](Vec2 p) {
           const double a = std::atan2(p.y - centre.y, p.x - centre.x);
           // sin(3a) cycles three times around the ring, giving three cyan and three blue arcs.
           const double t = 0.5 + 0.5 * std::sin(a * 3.0);
           return mix(Color{0.35, 0.95, 1.0, 1.0}, Color{0.25, 0.45, 1.0, 1.0}, t);
         });
}

// Debris, step 0 (a small dim ember) to step 10 (a large bright burst).
void draw_debris(Canvas& c, int step) {
  // Step 5 gives t 0.5, radius 9 and glow 0.675; step 10 gives radius 15, fitting the 32-pixel
  // area around centre 16.
  const double t = step / 10.0;
  const Vec2 centre{16.0, 16.0};
  const double radius = 3.0 + 12.0 * t;
  // Each step uses its own seed, so the frames differ in shape and rotation.
  Rng rng(0xDEB415ULL + static_cast<std::uint64_t>(step));
  std::vector<Vec2> outer;
  constexpr int kPoints = 9;
  const double phase = rng.range(0.0, 2.0 * kPi);
  // Eighteen points alternate between tips at 85-100% of the radius and notches at 45-65%, giving
  // a ragged nine-pointed star.
  for (int i = 0; i < kPoints * 2; ++i) {
    const double a = phase + kPi * i / kPoints;
    const double r = radius * (i % 2 == 0 ? rng.range(0.85, 1.0) : rng.range(0.45, 0.65));
    outer.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  const double glow = 0.35 + 0.65 * t;
  // glow dims every colour for small steps; alpha stays 1.
  auto scaled = [glow](Color col) { return Color{col.r * glow, col.g * glow, col.b * glow, 1.0}; };
  const Canvas::Field shape = polygon(outer);
  c.fill(shape, scaled({0.85, 0.22, 0.05, 1.0}));
  c.fill(grown(shape, -radius * 0.25), scaled({1.0, 0.60, 0.12, 1.0}));
  // Steps 0 and 1 have no core; from step 2 the core whitens as t grows.
  if (step >= 2) {
    c.fill([=](Vec2 p) { return sd_circle(p, centre, radius * 0.32); },
           mix(scaled({1.0, 0.9, 0.4, 1.0}), Color{1.0, 1.0, 0.9, 1.0}, t));
  }
}

}  // namespace

Canvas draw_scroll_background() {
  // Three 960-row frames stacked: space in rows 0-959, the overlay from 960 and the title from
  // 1920.
  Canvas c(kWidth, kFrameHeight * 3);
  draw_space(c);
  draw_overlay(c, kFrameHeight);
  draw_title(c, kFrameHeight * 2);
  return c;
}

Canvas draw_scroll_sprites() {
  // An 8 × 4 grid of 64-pixel cells; cell k sits at column k mod 8 and row k / 8.
  constexpr int kCell = 64;
  Canvas c(kCell * 8, kCell * 4);
  auto cell = [&](int k, auto draw) {
    const int x = (k % 8) * kCell;
    const int y = (k / 8) * kCell;
    // The origin lets each draw function work in cell-local coordinates, and the clip bounds it to
    // its cell.
    c.set_origin(x, y);
    c.set_clip(x, y, x + kCell, y + kCell);
    draw(c);
  };
  cell(0, draw_ship);
  cell(1, draw_ship_shot);
  cell(2, draw_enemy_shot);
  cell(3, draw_enemy_gunner);
  cell(4, draw_enemy_mine);
  cell(5, draw_enemy_sprayer);
  cell(6, draw_bonus);
  cell(7, draw_shield);
  // Debris steps 0 to 10 take cells 8 to 18; e.g. step 10 lands in cell 18 at x 128, y 128. Cells
  // 19 to 31 are not drawn.
  for (int step = 0; step <= 10; ++step) {
    cell(8 + step, [step](Canvas& canvas) { draw_debris(canvas, step); });
  }
  return c;
}

}  // namespace assets

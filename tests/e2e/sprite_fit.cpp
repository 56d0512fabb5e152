// Finds where a sprite lies in a screenshot and checks every pixel that the
// sprite alone decides: those whose bilinear sample takes four opaque texels.
// The expected pixels come straight from the sprite file and the placement
// rule (position, turn clockwise about the handle, pixel centres mapped back,
// texel centres at half steps), worked out in double precision; nothing here
// is shared with the game's canvas.
//
//   e2e_sprite_fit SPRITE.pam SHOT.pam centre|corner TURNS X0,Y0,X1,Y1 [R,G,B]
//
// SPRITE is RGBA, SHOT is RGB (ImageMagick: convert x.png pam:x.pam). TURNS
// is a comma-separated list of candidate turns in degrees; the box holds the
// candidate positions of the handle (the centre, or the top-left corner).
// Prints one line: "x y turn pixels mismatched background worst", where
// mismatched counts the decided pixels off by more than 3 levels in some
// channel, background those within 3 levels of R,G,B, worst the largest
// difference. Exits 2 when it cannot run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kTolerance = 3;
constexpr double kPi = 3.14159265358979323846;

struct Picture {
  int width = 0;
  int height = 0;
  int depth = 0;  // channels per pixel
  std::vector<unsigned char> data;
  const unsigned char* At(int x, int y) const {
    return &data[(static_cast<std::size_t>(y) * width + x) * depth];
  }
};

[[noreturn]] void Die(const std::string& why) {
  std::cerr << "e2e_sprite_fit: " << why << "\n";
  std::exit(2);
}

Picture ReadPam(const std::string& path, int depth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot open " + path);
  std::string line;
  std::getline(in, line);
  if (line != "P7") Die(path + " is not a PAM file");
  Picture p;
  int maxval = 0;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "WIDTH") words >> p.width;
    if (key == "HEIGHT") words >> p.height;
    if (key == "DEPTH") words >> p.depth;
    if (key == "MAXVAL") words >> maxval;
  }
  if (p.width <= 0 || p.height <= 0 || maxval != 255) Die(path + ": unexpected PAM header");
  if (p.depth != depth) Die(path + ": " + std::to_string(p.depth) + " channels, not " + std::to_string(depth));
  p.data.resize(static_cast<std::size_t>(p.width) * p.height * p.depth);
  in.read(reinterpret_cast<char*>(p.data.data()), static_cast<std::streamsize>(p.data.size()));
  if (!in) Die(path + " is cut short");
  return p;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atof(item.c_str()));
  return out;
}

struct Placement {
  double x = 0;
  double y = 0;
  double turn = 0;
};

struct Verdict {
  double error = std::numeric_limits<double>::infinity();  // mean squared, over decided pixels
  int pixels = 0;
  int mismatched = 0;
  int background = 0;
  int worst = 0;
};

class Fit {
 public:
  Fit(Picture sprite, Picture shot, bool centred, std::array<int, 3> background, bool has_background)
      : sprite_(std::move(sprite)), shot_(std::move(shot)), background_(background), has_background_(has_background) {
    if (centred) {
      hx_ = sprite_.width * 0.5;
      hy_ = sprite_.height * 0.5;
    }
    // Texels deep inside: opaque with all eight neighbours opaque. Their
    // centres are the probes of the coarse search.
    for (int j = 0; j < sprite_.height; ++j) {
      for (int i = 0; i < sprite_.width; ++i) {
        bool deep = true;
        for (int dj = -1; dj <= 1 && deep; ++dj) {
          for (int di = -1; di <= 1 && deep; ++di) deep = Opaque(i + di, j + dj);
        }
        if (deep) probes_.push_back({i, j});
      }
    }
  }

  bool HasProbes() const { return !probes_.empty(); }

  // The probes' offsets from the handle on the screen, turned; the coarse
  // search reuses them at every position.
  struct Probe {
    double dx, dy;
    const unsigned char* colour;
  };
  std::vector<Probe> Probes(double turn) const {
    const double c = std::cos(turn * kPi / 180.0);
    const double s = std::sin(turn * kPi / 180.0);
    std::vector<Probe> out;
    const std::size_t step = std::max<std::size_t>(1, probes_.size() / 96);
    for (std::size_t k = 0; k < probes_.size(); k += step) {
      const double dx = probes_[k][0] + 0.5 - hx_;
      const double dy = probes_[k][1] + 0.5 - hy_;
      out.push_back({c * dx - s * dy, s * dx + c * dy, sprite_.At(probes_[k][0], probes_[k][1])});
    }
    return out;
  }

  // Sum of squared differences at the probes' nearest pixels: cheap, good
  // enough to tell the sprite's place from anything else within a pixel.
  // Stops once the sum passes the limit.
  double Coarse(double x, double y, const std::vector<Probe>& probes, double limit) const {
    double sum = 0;
    for (const Probe& probe : probes) {
      const int px = static_cast<int>(std::floor(x + probe.dx));
      const int py = static_cast<int>(std::floor(y + probe.dy));
      if (px < 0 || py < 0 || px >= shot_.width || py >= shot_.height) {
        sum += 3 * 255.0 * 255.0;
      } else {
        const unsigned char* got = shot_.At(px, py);
        for (int ch = 0; ch < 3; ++ch) sum += (probe.colour[ch] - got[ch]) * double(probe.colour[ch] - got[ch]);
      }
      if (sum > limit) break;
    }
    return sum;
  }

  // Every screen pixel whose centre, mapped back into the sprite, has four
  // opaque texels around it: its colour is theirs, mixed bilinearly.
  Verdict Exact(const Placement& at) const {
    const double c = std::cos(at.turn * kPi / 180.0);
    const double s = std::sin(at.turn * kPi / 180.0);
    // The screen box around the sprite's four turned corners.
    double left = at.x, right = at.x, top = at.y, bottom = at.y;
    for (const double cx : {0.0, double(sprite_.width)}) {
      for (const double cy : {0.0, double(sprite_.height)}) {
        const double sx = at.x + c * (cx - hx_) - s * (cy - hy_);
        const double sy = at.y + s * (cx - hx_) + c * (cy - hy_);
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
      }
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(left)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(top)) - 1);
    const int x1 = std::min(shot_.width, static_cast<int>(std::ceil(right)) + 1);
    const int y1 = std::min(shot_.height, static_cast<int>(std::ceil(bottom)) + 1);
    Verdict v;
    double sum = 0;
    for (int py = y0; py < y1; ++py) {
      for (int px = x0; px < x1; ++px) {
        const double ox = px + 0.5 - at.x;
        const double oy = py + 0.5 - at.y;
        // The inverse of a clockwise turn.
        const double u = c * ox + s * oy + hx_;
        const double w = -s * ox + c * oy + hy_;
        const double a = u - 0.5;
        const double b = w - 0.5;
        const int i = static_cast<int>(std::floor(a));
        const int j = static_cast<int>(std::floor(b));
        if (!Opaque(i, j) || !Opaque(i + 1, j) || !Opaque(i, j + 1) || !Opaque(i + 1, j + 1)) continue;
        const double fx = a - i;
        const double fy = b - j;
        const unsigned char* got = shot_.At(px, py);
        int diff = 0;
        bool near_background = has_background_;
        for (int ch = 0; ch < 3; ++ch) {
          const double want = (1 - fx) * (1 - fy) * sprite_.At(i, j)[ch] + fx * (1 - fy) * sprite_.At(i + 1, j)[ch] +
                              (1 - fx) * fy * sprite_.At(i, j + 1)[ch] + fx * fy * sprite_.At(i + 1, j + 1)[ch];
          const double d = std::fabs(want - got[ch]);
          sum += d * d;
          diff = std::max(diff, static_cast<int>(std::lround(d)));
          near_background = near_background && std::abs(got[ch] - background_[ch]) <= kTolerance;
        }
        ++v.pixels;
        v.worst = std::max(v.worst, diff);
        if (diff > kTolerance) ++v.mismatched;
        if (near_background) ++v.background;
      }
    }
    if (v.pixels > 0) v.error = sum / v.pixels;
    return v;
  }

 private:
  bool Opaque(int i, int j) const {
    return i >= 0 && j >= 0 && i < sprite_.width && j < sprite_.height && sprite_.At(i, j)[3] == 255;
  }

  Picture sprite_;
  Picture shot_;
  std::array<int, 3> background_;
  bool has_background_;
  double hx_ = 0;
  double hy_ = 0;
  std::vector<std::array<int, 2>> probes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) Die("usage: SPRITE.pam SHOT.pam centre|corner TURNS X0,Y0,X1,Y1 [R,G,B]");
  const std::string handle = argv[3];
  if (handle != "centre" && handle != "corner") Die("the handle is centre or corner");
  const std::vector<double> turns = Numbers(argv[4]);
  const std::vector<double> box = Numbers(argv[5]);
  if (turns.empty() || box.size() != 4) Die("bad turns or box");
  std::array<int, 3> background{};
  if (argc == 7) {
    const std::vector<double> rgb = Numbers(argv[6]);
    if (rgb.size() != 3) Die("bad background colour");
    for (int ch = 0; ch < 3; ++ch) background[ch] = static_cast<int>(rgb[ch]);
  }
  const Fit fit(ReadPam(argv[1], 4), ReadPam(argv[2], 3), handle == "centre", background, argc == 7);
  if (!fit.HasProbes()) Die("the sprite has no opaque inside");

  // Coarse: every turn, positions two pixels apart; the best few go on.
  // A candidate is dropped as soon as it is worse than the best 64 so far.
  constexpr std::size_t kCoarseKept = 64;
  const auto better = [](const auto& l, const auto& r) { return l.first < r.first; };
  std::vector<std::pair<double, Placement>> coarse;  // a heap, the worst on top
  for (double turn : turns) {
    const auto probes = fit.Probes(turn);
    for (double y = box[1]; y <= box[3]; y += 2) {
      for (double x = box[0]; x <= box[2]; x += 2) {
        const Placement at{x, y, turn};
        const double limit = coarse.size() < kCoarseKept ? std::numeric_limits<double>::infinity() : coarse.front().first;
        const double score = fit.Coarse(x, y, probes, limit);
        if (score >= limit) continue;
        if (coarse.size() == kCoarseKept) {
          std::pop_heap(coarse.begin(), coarse.end(), better);
          coarse.pop_back();
        }
        coarse.push_back({score, at});
        std::push_heap(coarse.begin(), coarse.end(), better);
      }
    }
  }
  std::sort(coarse.begin(), coarse.end(), better);
  std::vector<Placement> survivors;
  for (const auto& candidate : coarse) {
    if (survivors.size() == 8) break;
    const Placement& at = candidate.second;
    const bool known = std::any_of(survivors.begin(), survivors.end(), [&at](const Placement& p) {
      return p.turn == at.turn && std::fabs(p.x - at.x) <= 3 && std::fabs(p.y - at.y) <= 3;
    });
    if (!known) survivors.push_back(at);
  }

  // Fine: each survivor walked down to 1/256 pixel on the exact check.
  Placement best;
  Verdict best_verdict;
  for (Placement at : survivors) {
    Verdict verdict = fit.Exact(at);
    for (double step : {0.5, 1.0 / 8, 1.0 / 32, 1.0 / 256}) {
      const Placement centre = at;
      for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
          const Placement trial{centre.x + dx * step, centre.y + dy * step, centre.turn};
          const Verdict v = fit.Exact(trial);
          if (v.pixels >= verdict.pixels / 2 && v.error < verdict.error) {
            verdict = v;
            at = trial;
          }
        }
      }
    }
    if (verdict.error < best_verdict.error) {
      best_verdict = verdict;
      best = at;
    }
  }
  std::printf("%.4f %.4f %g %d %d %d %d\n", best.x, best.y, best.turn, best_verdict.pixels, best_verdict.mismatched,
              best_verdict.background, best_verdict.worst);
  return 0;
}

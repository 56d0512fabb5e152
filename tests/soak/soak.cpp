// Plays a game headless for a long run of seeded random key presses and
// releases, through title, play and game over again and again, and reports
// the peak memory. Usage: soak arena|scroll FRAMES [SEED]
// Fails (exit 1) when the resident memory keeps growing after warm-up.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "arena_shooter/game.h"
#include "platform/headless_backend.h"
#ifdef HAVE_SCROLL
#include "scroll_shooter/game.h"
#endif

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Counters {
  long title_or_over_frames = 0;
  long games = 0;
};

// Every few frames' worth of time one key changes state; Escape is never
// pressed, so the run ends only when the frame budget is spent. Events are
// timed, not counted in frames: the waits for a key show no frames.
void ScriptRandomKeys(platform::HeadlessBackend& backend, const std::vector<int>& keys, long frames,
                      std::uint32_t seed) {
  platform::Random random;
  random.Seed(static_cast<std::int32_t>(seed));
  std::vector<bool> down(keys.size(), false);
  const std::int64_t start_ms = backend.NowMillis();
  // Frames of play can run slower than 60 a second (waits, pauses): give
  // the script twice the time the frames would take.
  const std::int64_t span_ms = frames * 2 * 1000 / 60;
  for (std::int64_t at = 10; at < span_ms; at += random.RandInt(10, 100)) {
    const auto k = static_cast<std::size_t>(random.RandInt(0, static_cast<int>(keys.size()) - 1));
    if (down[k]) {
      backend.KeyUpAt(start_ms + at, keys[k]);
    } else {
      backend.KeyDownAt(start_ms + at, keys[k]);
    }
    down[k] = !down[k];
  }
}

int Soak(const std::string& which, long frames, std::uint32_t seed) {
  platform::HeadlessBackend backend;
  backend.idle_limit_ms = 10'000;
  platform::Platform platform(backend);
  long warm_rss = 0;
  long state_changes = 0;
  int last_state = -1;
  auto watch = [&](std::int64_t frame, int state) {
    if (state != last_state) ++state_changes;
    last_state = state;
    if (frame == frames / 4) warm_rss = ResidentKb();
    return frame < frames;
  };
  try {
    if (which == "arena") {
      if (chdir(ARENA_DIR) != 0) return 2;
      arena::Game game(platform);
      ScriptRandomKeys(backend, {'A', platform::vk::kLeft, platform::vk::kRight, platform::vk::kDown,
                                 platform::vk::kSpace, platform::vk::kSpace, platform::vk::kSpace},
                       frames, seed);
      backend.on_present = [&](std::int64_t frame, const platform::Canvas&) { return watch(frame, game.GameOver); };
      arena::RunMainProgram(game);
#ifdef HAVE_SCROLL
    } else if (which == "scroll") {
      if (chdir(SCROLL_DIR) != 0) return 2;
      scroll::Game game(platform);
      backend.KeyDownAt(backend.NowMillis() + 5, platform::vk::kN);
      ScriptRandomKeys(backend, {platform::vk::kEnter, platform::vk::kLeft, platform::vk::kRight, platform::vk::kUp,
                                 platform::vk::kDown, platform::vk::kSpace, platform::vk::kSpace},
                       frames, seed);
      backend.on_present = [&](std::int64_t frame, const platform::Canvas&) { return watch(frame, game.GameState); };
      scroll::RunMainProgram(game);
#endif
    } else {
      std::fprintf(stderr, "usage: soak arena|scroll FRAMES [SEED]\n");
      return 2;
    }
  } catch (const platform::HeadlessStop&) {
  }
  const long end_rss = ResidentKb();
  std::printf("%s: %lld frames, %ld state changes, resident %ld kB after warm-up, %ld kB at the end, peak %ld kB\n",
              which.c_str(), static_cast<long long>(backend.FramesShown()), state_changes, warm_rss, end_rss, PeakKb());
  if (backend.FramesShown() < frames) {
    std::fprintf(stderr, "the run stopped early, after %lld frames\n", static_cast<long long>(backend.FramesShown()));
    return 1;
  }
  if (state_changes < 4) {
    std::fprintf(stderr, "the run never went through title, play and back\n");
    return 1;
  }
  // Growth beyond this after warm-up means something accumulates.
  constexpr long kAllowedGrowthKb = 32 * 1024;
  if (end_rss - warm_rss > kAllowedGrowthKb) {
    std::fprintf(stderr, "resident memory grew by %ld kB after warm-up\n", end_rss - warm_rss);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: soak arena|scroll FRAMES [SEED]\n");
    return 2;
  }
  const long frames = std::atol(argv[2]);
  const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1u);
  return Soak(argv[1], frames, seed);
}

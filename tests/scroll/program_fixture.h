#pragma once
// The scrolling shooter on the headless backend: either the whole program
// with the generated assets, or one play step at a time over pictures made
// in code, whose colours tell which frame was drawn where.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless_backend.h"
#include "scroll_shooter/game.h"
#include "support/pictures.h"
#include "support/scripted_random.h"
#include "support/text_probe.h"

namespace scroll_test {

using test_support::ScriptedRandom;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kSpaceColour = 0xFF102030u;    // background frame 0
constexpr std::uint32_t kOverlayColour = 0xFF405060u;  // background frame 1, where opaque
constexpr std::uint32_t kTitleColour = 0xFF708090u;    // background frame 2

// Every sprite-sheet frame is one solid colour of its own.
inline std::uint32_t SheetColour(int frame) {
  return 0xFF000000u | static_cast<std::uint32_t>(20 + 7 * frame) << 16 |
         static_cast<std::uint32_t>(200 - 5 * frame) << 8 | 0x40u;
}

using test_support::MakeFrames;

// Frame 1, the overlay, is opaque only in a strip at the left and in the
// bottom ten rows of the display, so the play field shows through it.
inline std::uint32_t OverlayAt(int x, int y) { return x < 100 || (y >= 470 && y < 480) ? kOverlayColour : 0u; }

inline std::uint32_t BackgroundColour(int frame, int x, int y) {
  if (frame == 0) return kSpaceColour;
  if (frame == 1) return OverlayAt(x, y);
  return kTitleColour;
}

// The HUD's look around one white text at (x, y), scale 1 by 3: white where
// the text lights, black on every other pixel within two of it.
inline bool OutlinedTextAt(const platform::Canvas& frame, const std::string& text, int x, int y) {
  platform::Canvas probe(frame.Width(), frame.Height());
  probe.SetClearColor(0, 0, 0);
  probe.Clear();
  probe.SetScale(1.0f, 3.0f);
  probe.DrawText(text, static_cast<float>(x), static_cast<float>(y));
  auto lit = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < probe.Width() && py < probe.Height() && probe.PixelAt(px, py) == kWhite;
  };
  int white = 0;
  int black = 0;
  for (int py = 0; py < probe.Height(); ++py) {
    for (int px = 0; px < probe.Width(); ++px) {
      if (lit(px, py)) {
        if (frame.PixelAt(px, py) != kWhite) return false;
        ++white;
        continue;
      }
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy) {
        for (int dx = -2; dx <= 2 && !near; ++dx) near = lit(px + dx, py + dy);
      }
      if (!near) continue;
      if (frame.PixelAt(px, py) != kBlack) return false;
      ++black;
    }
  }
  return white > 0 && black > 0;
}

// One play step at a time, as the frame loop runs it, with a game just
// started and pictures made in code.
class PlayTest : public ::testing::Test {
 protected:
  PlayTest() : platform(backend), game(platform) {
    auto scripted = std::make_unique<ScriptedRandom>();
    random = scripted.get();
    platform.SetRandomSource(std::move(scripted));
    platform.OpenDisplay(640, 480, 0, 60);
    game.BackgroundImage = MakeFrames(640, 960, 3, BackgroundColour);
    game.SpriteSheet = MakeFrames(64, 64, 32, [](int f, int, int) { return SheetColour(f); });
    scroll::StartGame(game);
  }

  void Hold(int key) { platform.keyboard().KeyDown(key, false); }
  void Release(int key) { platform.keyboard().KeyUp(key); }
  // The spawn test of the next n frames draws a number that is not 1.
  void NoSpawns(int n) {
    for (int i = 0; i < n; ++i) random->values.push_back(2);
  }
  // A play frame over a fresh background, as the frame loop draws it.
  void Frame() {
    platform.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 0);
    scroll::PlayStep(game);
  }
  std::vector<scroll::S> Shots() {
    std::vector<scroll::S> out;
    game.ShotList.Walk([&](scroll::S& s) { out.push_back(s); });
    return out;
  }
  std::vector<scroll::Z> Objects() {
    std::vector<scroll::Z> out;
    game.ObjectList.Walk([&](scroll::Z& z) { out.push_back(z); });
    return out;
  }
  std::uint32_t Pixel(int x, int y) { return platform.canvas().PixelAt(x, y); }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  scroll::Game game;
  ScriptedRandom* random = nullptr;
};

// The whole program, started in the directory of the generated assets.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : platform(backend), game(platform) {
    EXPECT_EQ(chdir(SCROLL_DIR), 0);
    backend.idle_limit_ms = 5'000;
  }

  // Runs the program until it returns (its status) or the run is stopped.
  std::optional<int> Run() {
    try {
      return scroll::RunMainProgram(game);
    } catch (const platform::HeadlessStop&) {
      return std::nullopt;
    }
  }
  // Play frames then draw only the spawn test, answered with "no enemy".
  ScriptedRandom& NoEnemies(int frames) {
    auto scripted = std::make_unique<ScriptedRandom>();
    ScriptedRandom& ref = *scripted;
    for (int i = 0; i < frames; ++i) ref.values.push_back(2);
    platform.SetRandomSource(std::move(scripted));
    return ref;
  }

  // What a title frame must look like: the background at the scroll
  // position, the title picture, the HUD with these values.
  platform::Canvas TitleFrame(float scroll_pos, std::int32_t score, std::int32_t lives, std::int32_t level_counter) {
    platform::HeadlessBackend other_backend;
    platform::Platform other(other_backend);
    scroll::Game copy(other);
    other.OpenDisplay(640, 480, 0, 60);
    other.DrawImage(*game.BackgroundImage, 0.0f, scroll_pos - 480.0f, 0);
    other.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 2);
    copy.Score = score;
    copy.Lives = lives;
    copy.LevelCounter = level_counter;
    scroll::DrawHud(copy);
    return other.canvas();
  }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  scroll::Game game;
};

inline bool SameCanvas(const platform::Canvas& a, const platform::Canvas& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    }
  }
  return true;
}

}  // namespace scroll_test

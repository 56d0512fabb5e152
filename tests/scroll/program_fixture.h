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

// The HUD's three texts as the Part draws them, from the font's bits: each
// glyph three times its height, white, ringed by black two pixels wide (the
// 25 black copies at offsets -2..+2 on both axes), over what lay beneath.
struct HudTexts {
  std::string score, lives, level;
};

inline HudTexts HudTextsFor(std::int32_t score, std::int32_t lives, std::int32_t level) {
  return {"SCORE: " + std::to_string(score), "LIVES: " + std::to_string(lives), "LEVEL: " + std::to_string(level)};
}

inline test_support::TextMask HudMask(const HudTexts& texts) {
  test_support::TextMask mask(640, 480);
  mask.Light(texts.score, 145, 2, 1, 3);
  mask.Light(texts.lives, 430, 2, 1, 3);
  mask.Light(texts.level, 145, 440, 1, 3);
  return mask;
}

inline platform::Canvas WithHud(const platform::Canvas& beneath, const HudTexts& texts) {
  const test_support::TextMask white = HudMask(texts);
  platform::Canvas out = beneath;
  for (int y = 0; y < out.Height(); ++y) {
    for (int x = 0; x < out.Width(); ++x) {
      if (white.Lit(x, y)) {
        out.SetPixel(x, y, kWhite);
      } else if (white.Near(x, y, 2)) {
        out.SetPixel(x, y, kBlack);
      }
    }
  }
  return out;
}

// The HUD's look around one white text at (x, y), scale 1 by 3: white where
// the text lights, black on every other pixel within two of it.
inline bool OutlinedTextAt(const platform::Canvas& frame, const std::string& text, int x, int y) {
  test_support::TextMask lit(frame.Width(), frame.Height());
  lit.Light(text, x, y, 1, 3);
  int white = 0;
  int black = 0;
  for (int py = 0; py < frame.Height(); ++py) {
    for (int px = 0; px < frame.Width(); ++px) {
      if (lit.Lit(px, py)) {
        if (frame.PixelAt(px, py) != kWhite) return false;
        ++white;
      } else if (lit.Near(px, py, 2)) {
        if (frame.PixelAt(px, py) != kBlack) return false;
        ++black;
      }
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
  platform::Canvas TitleFrame(float scroll_pos, std::int32_t score, std::int32_t lives, std::int32_t level) {
    platform::HeadlessBackend other_backend;
    platform::Platform other(other_backend);
    other.OpenDisplay(640, 480, 0, 60);
    other.DrawImage(*game.BackgroundImage, 0.0f, scroll_pos - 480.0f, 0);
    other.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 2);
    return WithHud(other.canvas(), HudTextsFor(score, lives, level));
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

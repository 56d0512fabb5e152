#pragma once
// A scrolling-shooter game on the headless backend with a sprite sheet made
// in code: every frame is one opaque marker pixel at its top-left corner in
// a colour naming the frame, so a scan of the canvas tells what was drawn
// where. Sounds are short silent buffers, so the mixer's voice count shows
// how many were started.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/headless_backend.h"
#include "scroll_shooter/game.h"
#include "support/pictures.h"
#include "support/scripted_random.h"

namespace scroll_test {

using test_support::ScriptedRandom;

inline constexpr std::uint8_t kMarkG = 0x5A;
inline constexpr std::uint8_t kMarkB = 0xC3;

inline platform::ImageRef MarkerSheet() {
  auto sheet = test_support::MakeFrames(64, 64, 32, [](int f, int x, int y) {
    if (x != 0 || y != 0) return 0u;
    return 0xFF000000u | static_cast<std::uint32_t>(f * 8 + 4) << 16 | std::uint32_t{kMarkG} << 8 | kMarkB;
  });
  sheet->filtered = false;
  return sheet;
}

inline platform::SoundRef SilentSound() {
  auto sound = std::make_shared<platform::Sound>();
  sound->rate = 48000;
  sound->frames.assign(2 * 4800, 0.0f);
  return sound;
}

// One sprite drawn: its top-left pixel and its sheet frame.
struct Mark {
  int x, y, frame;
  bool operator==(const Mark&) const = default;
  bool operator<(const Mark& o) const { return std::tie(y, x, frame) < std::tie(o.y, o.x, o.frame); }
};

inline std::ostream& operator<<(std::ostream& out, const Mark& m) {
  return out << "(" << m.x << ", " << m.y << ") frame " << m.frame;
}

class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() : platform(backend), game(platform) {
    auto scripted = std::make_unique<ScriptedRandom>();
    random = scripted.get();
    platform.SetRandomSource(std::move(scripted));
    platform.OpenDisplay(640, 480, 0, 60);
    // Asking for any sound brings the (headless) audio up; the file need not exist.
    platform.LoadSound("no-such-file.wav", false);
    game.SpriteSheet = MarkerSheet();
    game.ExplosionSound = SilentSound();
    game.BonusSound = SilentSound();
    game.ShotSound = SilentSound();
    scroll::StartGame(game);
    game.Shield = 0;  // unshielded unless a test says otherwise
  }

  std::vector<scroll::S*> Shots() {
    std::vector<scroll::S*> out;
    game.ShotList.Walk([&](scroll::S& s) { out.push_back(&s); });
    return out;
  }
  std::vector<scroll::Z*> Objects() {
    std::vector<scroll::Z*> out;
    game.ObjectList.Walk([&](scroll::Z& z) { out.push_back(&z); });
    return out;
  }
  scroll::Z& AddObject(float x, float y, float speed, int angle, int kind, int hp, int timer) {
    scroll::CreateObject(game, 0, 0, speed, angle, kind, hp, timer);
    scroll::Z& z = *Objects().back();
    z.x = x;  // fractional positions, which CreateObject cannot make
    z.y = y;
    return z;
  }
  scroll::S& AddShot(float x, float y, int angle, float speed, int kind) {
    scroll::CreateShot(game, 0, 0, angle, speed, kind);
    scroll::S& s = *Shots().back();
    s.x = x;
    s.y = y;
    return s;
  }

  void ClearCanvas() { platform.ClearScreen(); }
  // Every marker on the canvas, sorted top to bottom, left to right.
  std::vector<Mark> Marks() {
    std::vector<Mark> out;
    const platform::Canvas& canvas = platform.canvas();
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        const std::uint32_t p = canvas.PixelAt(x, y);
        if (((p >> 8) & 0xFF) == kMarkG && (p & 0xFF) == kMarkB) {
          out.push_back({x, y, static_cast<int>(((p >> 16) & 0xFF) - 4) / 8});
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::size_t Voices() { return platform.mixer().VoiceCount(); }

  platform::HeadlessBackend backend;
  platform::Platform platform;
  scroll::Game game;
  ScriptedRandom* random = nullptr;
};

}  // namespace scroll_test

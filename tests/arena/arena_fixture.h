#pragma once
// A game on the headless backend, with small pictures made in code so a
// test controls exactly which pixels touch.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "arena_shooter/game.h"
#include "platform/headless_backend.h"
#include "support/pictures.h"
#include "support/scripted_random.h"

namespace arena_test {

using test_support::SolidShape;

inline platform::ImageRef SolidImage(int w, int h) {
  return SolidShape(w, h, [](int, int) { return true; });
}

using test_support::ScriptedRandom;

// A game whose type-level state is set up as start-up leaves it, without
// files: 32x32 solid ship and enemies, an 8x16 solid shot.
class ArenaTest : public ::testing::Test {
 protected:
  ArenaTest() : platform(backend), game(platform) {
    auto scripted_random = std::make_unique<ScriptedRandom>();
    random = scripted_random.get();
    platform.SetRandomSource(std::move(scripted_random));
    platform.OpenDisplay(800, 600, 0, 60);
    platform.SetBlendMode(platform::BlendMode::Alpha);
    game.Player.Image = SolidImage(32, 32);
    game.Player.X = 400.0f;
    game.Player.Y = 300.0f;
    game.Player.Speed = 1.0f;
    game.Bullets.Image = SolidImage(8, 16);
    game.Bullets.Table = {10.0f, 5.0f, 100.0f, 5.0f};
    for (auto& image : game.Enemies.Images) image = SolidImage(32, 32);
    game.Enemies.Table = {{{1.0f, 15.0f}, {1.2f, 10.0f}, {2.0f, 5.0f}}};
  }

  void Hold(int key) { platform.keyboard().KeyDown(key, false); }
  void Release(int key) { platform.keyboard().KeyUp(key); }
  void AdvanceMs(std::int64_t ms) { backend.SetNowMicros(backend.NowMicros() + ms * 1000); }

  std::vector<arena::Bullet*> Bullets() {
    std::vector<arena::Bullet*> out;
    game.Bullets.List.Walk([&](arena::Bullet& b) { out.push_back(&b); });
    return out;
  }
  std::vector<arena::Enemy*> Enemies() {
    std::vector<arena::Enemy*> out;
    game.Enemies.List.Walk([&](arena::Enemy& e) { out.push_back(&e); });
    return out;
  }
  arena::Enemy& AddEnemy(float x, float y, int kind) {
    arena::Enemy::Create(game, x, y, kind);
    return *Enemies().back();
  }
  platform::HeadlessBackend backend;
  platform::Platform platform;
  arena::Game game;
  ScriptedRandom* random = nullptr;
};

}  // namespace arena_test

#pragma once
// The arena scene the benchmarks measure: the game set up as at start-up
// with its generated sprites, and one layout of enemies and shots that
// every measured frame starts from.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "arena_shooter/game.h"
#include "platform/platform.h"

namespace bench_support {

// Blend mode, clear colour, a fixed seed and the three Init functions.
inline void SetUpArena(platform::Platform& p, arena::Game& game) {
  if (chdir(ARENA_DIR) != 0) std::abort();
  p.SetBlendMode(platform::BlendMode::Alpha);
  p.SetClearColor(32, 32, 32);
  p.SeedRandom(42);
  arena::Player::Init(game);
  arena::Bullet::Init(game);
  arena::Enemy::Init(game);
}

struct ArenaLayout {
  std::vector<arena::Enemy> enemies;
  std::vector<arena::Bullet> shots;
};

// Enemies spread over the arena away from the ship, shots in flight in
// every direction.
inline ArenaLayout MakeArenaLayout(const arena::Game& game, int enemies, int shots) {
  ArenaLayout layout;
  platform::Random draw;
  draw.Seed(7);
  for (int i = 0; i < enemies; ++i) {
    arena::Enemy e;
    e.X = static_cast<float>(draw.RandInt(20, 780));
    e.Y = static_cast<float>(draw.RandInt(20, 250));
    e.Typ = draw.RandInt(0, 2);
    e.Speed = game.Enemies.Table[static_cast<std::size_t>(e.Typ)][0];
    // Enough health that nothing dies: every frame measured is the same.
    e.Health = 1e9f;
    layout.enemies.push_back(e);
  }
  for (int i = 0; i < shots; ++i) {
    arena::Bullet b;
    b.X = static_cast<float>(draw.RandInt(0, 800));
    b.Y = static_cast<float>(draw.RandInt(0, 600));
    b.Angle = static_cast<float>(draw.RandInt(0, 359));
    b.Speed = 10.0f;
    b.Strength = 5.0f;
    layout.shots.push_back(b);
  }
  return layout;
}

// Fresh copies of the layout in the game's lists, the ship at (400, 500).
inline void PlaceArenaLayout(arena::Game& game, const ArenaLayout& layout) {
  game.Enemies.List.Clear();
  game.Bullets.List.Clear();
  for (const auto& e : layout.enemies) game.Enemies.List.Append(std::make_shared<arena::Enemy>(e));
  for (const auto& b : layout.shots) game.Bullets.List.Append(std::make_shared<arena::Bullet>(b));
  game.Player.X = 400;
  game.Player.Y = 500;
}

}  // namespace bench_support

#include "game.h"

namespace scroll {

namespace {

using platform::vk::kDown;
using platform::vk::kLeft;
using platform::vk::kRight;
using platform::vk::kSpace;
using platform::vk::kUp;

constexpr float kShipStep = 4.0f;
// A 32-bit float: diagonal steps come out at 2.79999995, not 2.8.
constexpr float kDiagonalFactor = 0.7f;

void CountFrame(Game& game) {
  game.LevelCounter = WrappingAdd(game.LevelCounter, 1);
  game.Score = WrappingAdd(game.Score, 1);
  // No lower limit: it falls below 0 until a lost life sets it again.
  game.Shield = WrappingAdd(game.Shield, -1);
}

void MoveShip(Game& game) {
  auto& p = game.platform;
  float dx = 0.0f;
  float dy = 0.0f;
  // Asked in this order so that right wins over left and down over up.
  if (p.KeyHeld(kLeft)) dx = -kShipStep;
  if (p.KeyHeld(kRight)) dx = kShipStep;
  if (p.KeyHeld(kUp)) dy = -kShipStep;
  if (p.KeyHeld(kDown)) dy = kShipStep;
  if (dx != 0.0f && dy != 0.0f) {
    dx *= kDiagonalFactor;
    dy *= kDiagonalFactor;
  }
  game.ShipX = game.ShipX + dx;
  game.ShipY = game.ShipY + dy;
  if (game.ShipX < 140.0f) game.ShipX = 140.0f;
  if (game.ShipX > 468.0f) game.ShipX = 468.0f;
  if (game.ShipY < 0.0f) game.ShipY = 0.0f;
  if (game.ShipY > 448.0f) game.ShipY = 448.0f;
}

void DrawShip(Game& game) {
  auto& p = game.platform;
  p.DrawImage(*game.SpriteSheet, game.ShipX, game.ShipY, 0);
  if (game.Shield > 0) p.DrawImage(*game.SpriteSheet, game.ShipX - 8.0f, game.ShipY - 8.0f, 7);
}

void FireVolley(Game& game) {
  game.platform.PlaySound(game.ShotSound);
  for (int row = 0; row < 3; ++row) {
    const double y = static_cast<double>(game.ShipY) - 16.0 * row;
    CreateShot(game, Truncate(static_cast<double>(game.ShipX) - 3.0), Truncate(y), 0, 20.0f, 1);
    CreateShot(game, Truncate(static_cast<double>(game.ShipX) + 29.0), Truncate(y), 0, 20.0f, 1);
  }
}

void Fire(Game& game) {
  if (!game.platform.KeyHeld(kSpace)) {
    // Letting go for a single frame starts the count again.
    game.FireCounter = 0;
    return;
  }
  ++game.FireCounter;
  if (game.FireCounter == 1) FireVolley(game);
  if (game.FireCounter > 15) game.FireCounter = 0;
}

// Bounds are passed in this order on purpose: the draw depends on it.
void SpawnEnemy(Game& game) {
  auto& p = game.platform;
  const int level = game.LevelCounter / 100;
  // Chance 1 in (|level - 98| + 1): every frame at level 98, rarer beyond.
  if (p.RandInt(99 - level, 1) != 1) return;
  const int choice = p.RandInt(4, 1);
  if (choice == 3 || choice == 4) {
    const int angle = p.RandInt(160, 200);
    const int x = p.RandInt(150, 460);
    CreateObject(game, x, -32, 1.7f, angle, 3, 9, 50);
  } else if (choice == 1) {
    // Drawn and stored; nothing reads a kind-4 timer.
    const int timer = p.RandInt(30, 50);
    const int x = p.RandInt(150, 460);
    CreateObject(game, x, -32, 1.0f, 180, 4, 2, timer);
  } else if (choice == 2) {
    const int side = p.RandInt(2, 1);
    const int y = p.RandInt(20, 150);
    if (side == 2) {
      CreateObject(game, 499, y, 7.0f, 90, 5, 6, 50);
    } else {
      CreateObject(game, 110, y, 7.0f, 270, 5, 6, 50);
    }
  }
}

}  // namespace

void PlayStep(Game& game) {
  CountFrame(game);
  MoveShip(game);
  DrawShip(game);
  Fire(game);
  SpawnEnemy(game);
  CheckCollisions(game);
  UpdateObjects(game);
  UpdateShots(game);
  game.platform.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 1);
  // The frame runs to its end first, so its HUD shows 0 lives.
  if (game.Lives < 1) game.GameState = 0;
}

}  // namespace scroll

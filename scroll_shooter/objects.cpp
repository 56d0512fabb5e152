// Enemies, bonuses and debris: their per-frame walk, their fire, their death
// and the explosions that scatter debris.

#include <cmath>

#include "scroll_shooter/game.h"

namespace scroll {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Kind 3: one shot toward the ship's corner, only while above the ship.
void AimedBurst(Game& game, Z& enemy) {
  if (enemy.y < game.ShipY) {
    const double dx = static_cast<double>(game.ShipX) - static_cast<double>(enemy.x);
    const double dy = static_cast<double>(game.ShipY) - static_cast<double>(enemy.y);
    const double theta = std::atan2(dy, dx) * kDegreesPerRadian;
    CreateShot(game, Truncate(static_cast<double>(enemy.x) + 16.0), Truncate(static_cast<double>(enemy.y) + 32.0),
               Truncate(-(theta + 90.0)), 2.0f, 2);
  }
  // Back to 50 even when level with the ship: the bursts keep their rhythm.
  if (enemy.timer == 1) enemy.timer = 50;
}

// Kind 5: the angle runs past 360 on purpose; the movement rule takes any
// whole number, and 60 x 12 = 720 keeps the turn steady across the reset.
void Spray(Game& game, Z& enemy) {
  CreateShot(game, Truncate(static_cast<double>(enemy.x) + 16.0), Truncate(static_cast<double>(enemy.y) + 15.0),
             enemy.timer * 12, 2.2f, 2);
  if (enemy.timer == 0) enemy.timer = 60;
}

void ReleaseBonuses(Game& game, const Z& enemy) {
  const int n = game.platform.RandInt(3, 1);
  for (int k = 0; k < n; ++k) {
    const int r = game.platform.RandInt(10, 1);
    const int ry = game.platform.RandInt(20, 1);
    const int rx = game.platform.RandInt(20, 1);
    // Sums rounded to single precision before the truncation.
    const float bx = enemy.x + static_cast<float>(rx);
    const float by = enemy.y + static_cast<float>(ry);
    const float speed = 1.5f + static_cast<float>(r) * 0.1f;
    CreateObject(game, Truncate(bx), Truncate(by), speed, 180, 6, 1, 1);
  }
}

void Ring(Game& game, const Z& enemy) {
  const std::int32_t x = Truncate(static_cast<double>(enemy.x) + 16.0);
  const std::int32_t y = Truncate(static_cast<double>(enemy.y) + 15.0);
  for (int i = 0; i < 36; ++i) {
    CreateShot(game, x, y, 10 * i, 2.2f, 2);
    CreateShot(game, x, y, 10 * i + 5, 2.8f, 2);
  }
}

// Bonuses, points, the explosion, then the ring: the order fixes the draws.
void Die(Game& game, Z& enemy) {
  ReleaseBonuses(game, enemy);
  game.Score = WrappingAdd(game.Score, enemy.kind * 100);
  Explode(game, Truncate(enemy.x), Truncate(enemy.y));
  if (enemy.kind == 4) Ring(game, enemy);
}

bool IsEnemy(const Z& object) { return object.kind >= 3 && object.kind <= 5; }

void Update(Game& game, Z& object) {
  Move(object);
  --object.timer;
  if (object.kind == 3 && (object.timer == 8 || object.timer == 4 || object.timer == 1)) AimedBurst(game, object);
  // Kind 5 fires even in the update in which it dies.
  if (object.kind == 5) Spray(game, object);
  if (IsEnemy(object) && object.hp > 999) Die(game, object);
  const platform::Image* sheet = game.SpriteSheet.get();
  // No hp test: a dying enemy is drawn once more at its moved position.
  if ((IsEnemy(object) || object.kind == 6) && sheet != nullptr) {
    game.platform.DrawImage(*sheet, object.x, object.y, object.kind);
  }
  if (object.kind == 8) {
    --object.hp;
    if (object.hp < 999 && sheet != nullptr) game.platform.DrawImage(*sheet, object.x, object.y, object.hp / 4 + 8);
  }
  if (OutsidePlayfield(object.x, object.y) || object.hp > 999) game.ObjectList.Remove(&object);
}

}  // namespace

void UpdateObjects(Game& game) {
  game.ObjectList.Walk([&](Z& object) { Update(game, object); });
}

void Explode(Game& game, std::int32_t x, std::int32_t y) {
  for (int piece = 0; piece < 8; ++piece) {
    const int h = game.platform.RandInt(28, 44);
    const int a = game.platform.RandInt(359, 1);
    const int ry = game.platform.RandInt(50, 1);
    const int rx = game.platform.RandInt(50, 1);
    // -25 + 1..50: the pieces land within -24..+25 of the centre.
    CreateObject(game, x - 25 + rx, y - 25 + ry, 1.5f, a, 8, h, 0);
    // Eight overlapping copies; whether a channel was free does not matter.
    game.platform.PlaySound(game.ExplosionSound);
  }
}

}  // namespace scroll

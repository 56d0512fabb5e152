// The shot and object records: how they are made, where the playfield ends,
// and the per-frame walk that moves, draws and culls the shots.

#include <memory>

#include "scroll_shooter/game.h"

namespace scroll {

// Angle before speed here; CreateObject takes them the other way round.
void CreateShot(Game& game, std::int32_t x, std::int32_t y, std::int32_t angle, float speed, std::int32_t kind) {
  auto shot = std::make_shared<S>();
  shot->x = static_cast<float>(x);
  shot->y = static_cast<float>(y);
  shot->speed = speed;
  shot->angle = angle;
  shot->kind = kind;
  game.ShotList.Append(std::move(shot));
}

void CreateObject(Game& game, std::int32_t x, std::int32_t y, float speed, std::int32_t angle, std::int32_t kind,
                  std::int32_t hp, std::int32_t timer) {
  auto object = std::make_shared<Z>();
  object->x = static_cast<float>(x);
  object->y = static_cast<float>(y);
  object->speed = speed;
  object->angle = angle;
  object->kind = kind;
  object->hp = hp;
  object->timer = timer;
  game.ObjectList.Append(std::move(object));
}

bool OutsidePlayfield(float x, float y) {
  // The bounds themselves belong to the inside.
  if (x < 108.0f) return true;
  if (x > 500.0f) return true;
  if (y > 480.0f) return true;
  if (y < -32.0f) return true;
  return false;
}

void UpdateShots(Game& game) {
  const platform::Image* sheet = game.SpriteSheet.get();
  game.ShotList.Walk([&](S& shot) {
    Move(shot);
    // Drawn once at its first position outside, in the update that drops it.
    if (sheet != nullptr) game.platform.DrawImage(*sheet, shot.x, shot.y, shot.kind);
    if (OutsidePlayfield(shot.x, shot.y)) game.ShotList.Remove(&shot);
  });
}

}  // namespace scroll

#include <cmath>

#include "game.h"

namespace arena {

int Bullet::Init(Game& game) {
  game.Bullets.Image = game.platform.LoadImage("gfx/shoot.png");
  platform::Platform::CenterHandle(*game.Bullets.Image);
  game.Bullets.Table[0] = 10.0f;   // speed
  game.Bullets.Table[1] = 5.0f;    // strength
  game.Bullets.Table[2] = 100.0f;  // fire delay, ms
  game.Bullets.Table[3] = 5.0f;    // spread, degrees
  return 0;
}

int Bullet::Create(Game& game, float x, float y, float angle, std::int32_t /*kind: every shot is of one kind*/) {
  std::shared_ptr<Bullet> bullet = New();
  game.Bullets.List.Append(bullet);
  bullet->X = x;
  bullet->Y = y;
  bullet->Angle = angle;
  bullet->Speed = game.Bullets.Table[0];
  bullet->Strength = game.Bullets.Table[1];
  return 0;
}

int Bullet::Update(Game& game) {
  X = static_cast<float>(X + std::sin(Angle * kDegToRad) * Speed);
  Y = static_cast<float>(Y + std::cos(Angle * kDegToRad) * Speed);
  // Truncation keeps a shot between -1 and 0 inside the box.
  if (InsideBox(Truncate(X), Truncate(Y), 0, 0, 800, 600) == 0) game.Bullets.List.Remove(this);
  return 0;
}

int Bullet::Draw(Game& game) {
  // Drawn at 360 - Angle so the sprite's bottom side leads; the enemies'
  // contact test turns it by Angle itself, and that mismatch is kept.
  game.platform.SetRotation(360.0f - Angle);
  if (game.Bullets.Image) game.platform.DrawImage(*game.Bullets.Image, X, Y, 0);
  return 0;
}

}  // namespace arena

#include <cmath>
#include <string>

#include "game.h"

namespace arena {

namespace {

void SpawnAtRandom(Game& game) {
  auto& p = game.platform;
  const int kind = p.RandInt(0, 2);
  const int y = p.RandInt(1, 600);
  const int x = p.RandInt(1, 800);
  Enemy::Create(game, static_cast<float>(x), static_cast<float>(y), kind);
}

bool Touches(Game& game, const Enemy& enemy, const platform::Image& other, float x, float y, float rotation) {
  const platform::Image& own = *game.Enemies.Images[static_cast<std::size_t>(enemy.Typ)];
  return platform::Platform::ImagesOverlap(own, Truncate(enemy.X), Truncate(enemy.Y), 0, enemy.Angle, 1.0f, 1.0f,
                                           other, Truncate(x), Truncate(y), 0, rotation, 1.0f, 1.0f);
}

}  // namespace

int Enemy::Init(Game& game) {
  for (int k = 0; k < 3; ++k) {
    auto& image = game.Enemies.Images[static_cast<std::size_t>(k)];
    image = game.platform.LoadImage("gfx/enemy" + std::to_string(k + 1) + ".png");
    platform::Platform::CenterHandle(*image);
  }
  game.Enemies.Table = {{{1.0f, 15.0f}, {1.2f, 10.0f}, {2.0f, 5.0f}}};
  return 0;
}

int Enemy::Create(Game& game, float x, float y, std::int32_t kind) {
  std::shared_ptr<Enemy> enemy = New();
  game.Enemies.List.Append(enemy);
  const auto& row = game.Enemies.Table[static_cast<std::size_t>(kind)];
  enemy->X = x;
  enemy->Y = y;
  enemy->Typ = kind;
  enemy->Speed = row[0];
  enemy->Angle = static_cast<float>(AngleTo(x, y, game.Player.X, game.Player.Y));
  enemy->Health = row[1];
  return 0;
}

int Enemy::Update(Game& game) {
  PlayerState& player = game.Player;
  Angle = static_cast<float>(AngleTo(X, Y, player.X, player.Y));
  X = static_cast<float>(X + std::sin(Angle * kDegToRad) * Speed);
  Y = static_cast<float>(Y + std::cos(Angle * kDegToRad) * Speed);

  if (player.Image && Touches(game, *this, *player.Image, player.X, player.Y, player.Heading)) game.GameOver = 1;

  // Most shots are far from this enemy: the contact test's own first check,
  // with both reaches worked out once for the whole walk, rules them out
  // before the test is called.
  const platform::Image& own = *game.Enemies.Images[static_cast<std::size_t>(Typ)];
  const platform::Image& shot = *game.Bullets.Image;
  const std::int32_t own_x = Truncate(X);
  const std::int32_t own_y = Truncate(Y);
  const double own_reach = platform::PoseReach({&own, own_x, own_y, 0, Angle, 1.0f, 1.0f});
  const double shot_reach = platform::PoseReach({&shot, 0, 0, 0, 0.0f, 1.0f, 1.0f});

  game.Bullets.List.Walk([&](Bullet& bullet) {
    if (platform::OutOfReach(own_reach, own_x, own_y, shot_reach, Truncate(bullet.X), Truncate(bullet.Y))) return;
    // The shot is tested turned by its Angle, not by the 360 - Angle it is
    // drawn at.
    if (!Touches(game, *this, shot, bullet.X, bullet.Y, bullet.Angle)) return;
    Health = Health - bullet.Strength;
    if (!(Health > 0.0f)) {
      ++player.Kills;
      player.Score = player.Score + static_cast<float>(player.Kills + 10);
      // Further shots on a dead enemy kill it again: each one counts.
      Die(game, *this);
    }
    game.Bullets.List.Remove(&bullet);
  });
  return 0;
}

int Enemy::Draw(Game& game) {
  game.platform.SetRotation(Angle);
  game.platform.DrawImage(*game.Enemies.Images[static_cast<std::size_t>(Typ)], X, Y, 0);
  return 0;
}

int Enemy::Die(Game& game, Enemy& /*enemy*/) {
  if (game.Player.Kills % 10 == 0) SpawnAtRandom(game);
  SpawnAtRandom(game);
  game.Enemies.List.Remove(this);
  return 0;
}

}  // namespace arena

/*
 * The player's ship, kept in game.Player. Each frame Control reads the keys to turn, throttle and
 * fire. Update then moves the ship along 360 - Heading, clamps it to the 800x600 arena and drains
 * or counts the score. Draw shows the ship turned by Heading. Init loads the sprite and starts the
 * ship in the middle at speed 1.
 */
#include <algorithm>
#include <cmath>

#include "game.h"

namespace arena {

namespace {

constexpr float kTurnPerFrame = 3.0f;
constexpr float kThrottle = 1.02f;
constexpr float kBrakeFloor = 2.0f;
constexpr float kFullSpeed = 4.0f;
constexpr float kDrainPerFrame = 0.1f;
constexpr double kAimCone = 20.0;

void Turn(Game& game) {
  auto& p = game.platform;
  // Left subtracts the turn and right adds it, so holding both keys leaves the heading as it was.
  float t = game.Player.Heading - kTurnPerFrame * (p.KeyHeld(platform::vk::kLeft) ? 1.0f : 0.0f);
  t = t + kTurnPerFrame * (p.KeyHeld(platform::vk::kRight) ? 1.0f : 0.0f);
  // std::fmod keeps its argument's sign, so 1 - 3 = -2 stays -2 here, while 358 + 3 = 361 becomes
  // 1.
  game.Player.Heading = std::fmod(t, 360.0f);
  // 359, not 360: a left turn across 0 lands on 360..362 for one frame.
  if (!(game.Player.Heading >= 0.0f)) game.Player.Heading = 359.0f - game.Player.Heading;
}

void Throttle(Game& game) {
  float& speed = game.Player.Speed;
  if (game.platform.KeyHeld(platform::vk::kDown)) {
    // Braking divides and thrust multiplies by the same factor: from 4, one braking frame gives
    // about 3.92, and the speed never falls below 2.
    speed = speed / kThrottle;
    if (kBrakeFloor >= speed) speed = kBrakeFloor;
  } else {
    speed = speed * kThrottle;
    // From Init's speed of 1, about 70 frames without braking reach the cap of 4.
    if (kFullSpeed <= speed) speed = kFullSpeed;
  }
}

// The first enemy in list order within the cone, compared without wrapping
// at 0/360, or else the direction of flight. An empty list leaves the aim.
void Aim(Game& game) {
  PlayerState& player = game.Player;
  game.Enemies.List.Walk([&](Enemy& enemy) {
    const float a = static_cast<float>(AngleTo(player.X, player.Y, enemy.X, enemy.Y));
    // c turns the enemy's direction into the ship's heading frame, since Update flies along 360 -
    // Heading: a heading of 90 and an enemy at 270 differ by 0.
    const float c = 360.0f - a;
    if (std::fabs(static_cast<double>(c) - static_cast<double>(player.Heading)) < kAimCone) {
      player.AimAngle = a;
      return false;
    }
    // Each enemy outside the cone sets the aim back to the flight direction, so with no match the
    // aim ends up there.
    player.AimAngle = 360.0f - player.Heading;
    return true;
  });
}

// The next shot time wraps with the 32-bit clock instead of overflowing.
std::int32_t WrapToInt32(double value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

void Fire(Game& game) {
  auto& p = game.platform;
  PlayerState& player = game.Player;
  if (!p.KeyHeld(platform::vk::kSpace)) return;
  // With the 100 ms delay from Bullet::Init, holding Space fires at most about ten shots a second.
  if (!(p.Millis() > player.NextShotTime)) return;
  player.NextShotTime = WrapToInt32(static_cast<double>(p.Millis()) + static_cast<double>(game.Bullets.Table[2]));
  Aim(game);
  const double spread = game.Bullets.Table[3];
  // The offset is drawn by RandFloat between -spread and spread around the aim, which is -5 to 5
  // with Bullet::Init's table.
  const float angle = static_cast<float>(static_cast<double>(player.AimAngle) + p.RandFloat(-spread, spread));
  Bullet::Create(game, player.X, player.Y, angle, 0);
}

}  // namespace

namespace Player {

int Init(Game& game) {
  game.Player.Image = game.platform.LoadImage("gfx/player.png");
  platform::Platform::CenterHandle(*game.Player.Image);
  game.Player.X = 400.0f;
  game.Player.Y = 300.0f;
  game.Player.Speed = 1.0f;
  return 0;
}

int Control(Game& game) {
  Turn(game);
  Throttle(game);
  Fire(game);
  return 0;
}

int Update(Game& game) {
  PlayerState& player = game.Player;
  const float d = 360.0f - player.Heading;
  player.X = static_cast<float>(player.X + std::sin(d * kDegToRad) * player.Speed);
  player.Y = static_cast<float>(player.Y + std::cos(d * kDegToRad) * player.Speed);
  player.X = std::max(std::min(800.0f, player.X), 0.0f);
  player.Y = std::max(std::min(600.0f, player.Y), 0.0f);
  // Below full speed the score drains 0.1 a frame, which is 6 points a second at the 60-frame
  // timer, and is then floored at 0.
  if (!(player.Speed >= kFullSpeed)) player.Score = player.Score - kDrainPerFrame;
  player.Score = std::max(0.0f, player.Score);
  // Whole number against float, compared exactly.
  if (static_cast<double>(player.ShownScore) > static_cast<double>(player.Score)) --player.ShownScore;
  if (static_cast<double>(player.ShownScore) < static_cast<double>(player.Score)) ++player.ShownScore;
  return 0;
}

int Draw(Game& game) {
  game.platform.SetRotation(game.Player.Heading);
  if (game.Player.Image) game.platform.DrawImage(*game.Player.Image, game.Player.X, game.Player.Y, 0);
  return 0;
}

}  // namespace Player

}  // namespace arena

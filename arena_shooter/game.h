#pragma once
// The arena shooter's whole state, in one object, and its operations. The
// type-level variables of Player, Bullet and Enemy live in Game under the
// names the game uses for them (game.Player.X, game.Bullets.List, ...).

#include <array>
#include <cstdint>
#include <string>

#include "platform/object_list.h"
#include "platform/platform.h"
#include "platform/whole_number.h"

namespace arena {

struct Game;

// Degrees to radians, as the game's arithmetic uses it.
inline constexpr double kDegToRad = 0.017453292519943295;

// The direction from (x1, y1) to (x2, y2) in [0, 360): 0 down the screen,
// 90 to the right.
double AngleTo(float x1, float y1, float x2, float y2);
// 1 when the point lies in the rectangle of the two corners, edges included.
std::int32_t InsideBox(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2);
// Float to whole number, toward zero.
using platform::Truncate;

struct Bullet {
  float X = 0.0f;
  float Y = 0.0f;
  float Speed = 0.0f;
  float Angle = 0.0f;
  float Strength = 0.0f;
  std::int32_t Typ = 0;

  static std::shared_ptr<Bullet> New() { return std::make_shared<Bullet>(); }
  static int Init(Game& game);
  static int Create(Game& game, float x, float y, float angle, std::int32_t kind);
  int Update(Game& game);
  int Draw(Game& game);
};

struct Enemy {
  float X = 0.0f;
  float Y = 0.0f;
  float Speed = 0.0f;
  float Angle = 0.0f;
  float Health = 0.0f;
  std::int32_t Typ = 0;

  static std::shared_ptr<Enemy> New() { return std::make_shared<Enemy>(); }
  static int Init(Game& game);
  static int Create(Game& game, float x, float y, std::int32_t kind);
  int Update(Game& game);
  int Draw(Game& game);
  // The argument is not read: Die works on the enemy it is called on.
  int Die(Game& game, Enemy& enemy);
};

struct PlayerState {
  float X = 0.0f;
  float Y = 0.0f;
  float Speed = 0.0f;
  float Heading = 0.0f;
  float AimAngle = 0.0f;
  std::int32_t NextShotTime = 0;
  std::int32_t Kills = 0;
  platform::ImageRef Image;
  float Score = 0.0f;
  std::int32_t ShownScore = 0;
};

namespace Player {
int Init(Game& game);
int Update(Game& game);
int Control(Game& game);
int Draw(Game& game);
}  // namespace Player

struct BulletGlobals {
  platform::ObjectList<Bullet> List;
  platform::ImageRef Image;
  std::array<float, 4> Table{};
};

struct EnemyGlobals {
  platform::ObjectList<Enemy> List;
  std::array<platform::ImageRef, 3> Images{};
  std::array<std::array<float, 2>, 3> Table{};
};

struct Game {
  explicit Game(platform::Platform& p) : platform(p) {}

  platform::Platform& platform;
  PlayerState Player;
  BulletGlobals Bullets;
  EnemyGlobals Enemies;
  std::int32_t GameOver = 0;
  platform::TimerRef FrameTimer;
};

// The level the HUD shows: ten kills a level.
inline std::int32_t Level(const Game& game) { return game.Player.Kills / 10 + 1; }

// "Level: <level>, Punkte: <points>"
std::string ScoreLine(std::int32_t level, std::int32_t points);

// One frame of play, composed but not shown: the enemies, the shots, the
// ship and the HUD line.
void ComposeFrame(Game& game);

// The main program: start-up, title, one game after another until Escape.
// Returns the exit status. Throws platform::StartupError when the display
// or an image cannot be had.
int RunMainProgram(Game& game);

}  // namespace arena

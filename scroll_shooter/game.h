#pragma once
// The scrolling shooter's whole state, in one object, and the global
// functions that create, move, test and draw its records. The names are the
// game's own: game.ShipX, game.ShotList, CheckCollisions(game), ...

#include <cmath>
#include <cstdint>

#include "platform/object_list.h"
#include "platform/platform.h"
#include "platform/whole_number.h"

namespace scroll {

// A shot. kind 1: the ship's, 2: an enemy's; also its sprite-sheet frame.
struct S {
  float x = 0.0f;
  float y = 0.0f;
  float speed = 0.0f;
  std::int32_t angle = 0;  // whole degrees: 0 up, 90 left, 180 down, 270 right
  std::int32_t kind = 0;
};

// An enemy (kinds 3, 4, 5), a bonus (6) or a piece of debris (8).
struct Z {
  float x = 0.0f;
  float y = 0.0f;
  float speed = 0.0f;
  std::int32_t angle = 0;
  std::int32_t kind = 0;
  std::int32_t hp = 0;  // above 999: destroyed
  std::int32_t timer = 0;
};

struct Game {
  explicit Game(platform::Platform& p) : platform(p) {}

  platform::Platform& platform;

  platform::ImageRef BackgroundImage;  // 3 frames of 640x960
  platform::ImageRef SpriteSheet;      // 32 frames of 64x64
  platform::SoundRef ExplosionSound;
  platform::SoundRef ShotSound;
  platform::SoundRef BonusSound;
  platform::SoundRef Music;
  int MusicChannel = 0;

  float ScrollPos = 0.0f;
  std::int32_t FireCounter = 0;
  std::int32_t GameState = 0;  // 0 title, 1 playing
  platform::ObjectList<S> ShotList;
  platform::ObjectList<Z> ObjectList;
  float ShipX = 0.0f;
  float ShipY = 0.0f;
  std::int32_t Shield = 0;
  std::int32_t Score = 0;
  std::int32_t Lives = 0;
  std::int32_t LevelCounter = 0;
};

// Start-up, the fullscreen question and the frame loop until Escape; gives
// the exit status. Throws platform::StartupError when the display or an
// image cannot be had.
int RunMainProgram(Game& game);

// One frame of the title state and one of the play state.
void TitleStep(Game& game);
// What a game start sets; everything else carries on from the last game.
void StartGame(Game& game);
void PlayStep(Game& game);
void DrawHud(Game& game);

// Records
void CreateShot(Game& game, std::int32_t x, std::int32_t y, std::int32_t angle, float speed, std::int32_t kind);
void CreateObject(Game& game, std::int32_t x, std::int32_t y, float speed, std::int32_t angle, std::int32_t kind,
                  std::int32_t hp, std::int32_t timer);
// One step along the record's angle: y first, then x, each in double and
// stored as a 32-bit float.
template <class Record>
void Move(Record& record) {
  const double radians = static_cast<double>(record.angle) * 0.017453292519943295;
  record.y = static_cast<float>(static_cast<double>(record.y) - std::cos(radians) * static_cast<double>(record.speed));
  record.x = static_cast<float>(static_cast<double>(record.x) - std::sin(radians) * static_cast<double>(record.speed));
}
// Inside: 108 <= x <= 500 and -32 <= y <= 480.
bool OutsidePlayfield(float x, float y);
void UpdateShots(Game& game);

// Enemies, bonuses, debris, explosions
void UpdateObjects(Game& game);
void Explode(Game& game, std::int32_t x, std::int32_t y);

// Collisions
float Overlap(std::int32_t x1, std::int32_t y1, std::int32_t w1, std::int32_t h1, std::int32_t x2, std::int32_t y2,
              std::int32_t w2, std::int32_t h2);
void CheckCollisions(Game& game);

// Float to whole number toward zero, after any offset was added in double.
using platform::Truncate;
// Score, LevelCounter and Shield are 32-bit counters: they wrap, never overflow.
using platform::WrappingAdd;

}  // namespace scroll

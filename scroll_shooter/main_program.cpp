#include <string>

#include "game.h"

namespace scroll {

namespace {

using platform::vk::kEnter;
using platform::vk::kEscape;
using platform::vk::kN;
using platform::vk::kY;

// Asks until N or Y was hit; true for fullscreen.
bool AskFullscreen(platform::Platform& p) {
  p.DrawText("FULLSCREEN Y/N", 9, 9);
  p.ShowFrame();
  while (true) {
    bool answered = false;
    bool fullscreen = false;
    if (p.KeyHits(kN) > 0) {
      answered = true;
      fullscreen = false;
    }
    // Asked after N, so both keys hit since the last pass mean fullscreen.
    if (p.KeyHits(kY) > 0) {
      answered = true;
      fullscreen = true;
    }
    if (answered) return fullscreen;
    // Neither key came: nothing changes until more input arrives.
    p.WaitForInput();
  }
}

void LoadAssets(Game& game) {
  auto& p = game.platform;
  p.SetMaskColor(255, 0, 255);
  game.BackgroundImage = p.LoadImageFrames("data/gb.png", 640, 960, 0, 3);
  game.SpriteSheet = p.LoadImageFrames("data/gs.png", 64, 64, 0, 32);
  // A sound that cannot be read stays silent; the game plays on without it.
  game.ExplosionSound = p.LoadSound("data/se.wav", false);
  game.ShotSound = p.LoadSound("data/ss.wav", false);
  game.BonusSound = p.LoadSound("data/sc.wav", false);
  game.Music = p.LoadSound("data/sbg.ogg", true);
  game.MusicChannel = p.NewChannel();
  game.ShotList.Clear();
  game.ObjectList.Clear();
}

void StartUp(Game& game) {
  auto& p = game.platform;
  p.OpenDisplay(640, 480, 0, 60);
  if (AskFullscreen(p)) {
    // Reopening forgets the hits made while the question was up.
    p.OpenDisplay(640, 480, 32, 60);
    p.HideMousePointer();
  }
  LoadAssets(game);
  // Started once and never stopped: it loops through every title and game.
  p.PlaySound(game.Music, game.MusicChannel);
}

void ScrollBackground(Game& game) {
  game.ScrollPos += 0.5f;
  if (game.ScrollPos > 480.0f) game.ScrollPos = 0.0f;
  game.platform.DrawImage(*game.BackgroundImage, 0.0f, game.ScrollPos - 480.0f, 0);
}


}  // namespace

void StartGame(Game& game) {
  // ScrollPos, FireCounter and the random sequence carry on across games.
  game.GameState = 1;
  game.ShipX = 304.0f;
  game.ShipY = 400.0f;
  game.Shield = 180;
  game.Score = 0;
  game.Lives = 3;
  game.LevelCounter = 100;
}

void TitleStep(Game& game) {
  auto& p = game.platform;
  if (p.KeyHits(kEnter) > 0) StartGame(game);
  // Drawn even in the frame that starts a game, which then shows the title
  // for that one frame.
  p.DrawImage(*game.BackgroundImage, 0.0f, 0.0f, 2);
  game.ObjectList.Clear();
  game.ShotList.Clear();
}

void DrawHud(Game& game) {
  auto& p = game.platform;
  const std::string score = "SCORE: " + std::to_string(game.Score);
  const std::string lives = "LIVES: " + std::to_string(game.Lives);
  const std::string level = "LEVEL: " + std::to_string(game.LevelCounter / 100);
  p.SetScale(1.0f, 3.0f);
  p.SetDrawColor(0, 0, 0);
  // 25 black copies at every offset from -2 to +2 around the white text
  // make its two-pixel outline.
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      p.DrawText(score, static_cast<float>(143 + i), static_cast<float>(j));
      p.DrawText(lives, static_cast<float>(428 + i), static_cast<float>(j));
      p.DrawText(level, static_cast<float>(143 + i), static_cast<float>(438 + j));
    }
  }
  p.SetDrawColor(255, 255, 255);
  p.DrawText(score, 145.0f, 2.0f);
  p.DrawText(lives, 430.0f, 2.0f);
  p.DrawText(level, 145.0f, 440.0f);
  // White stays set: images of the next frame keep their own colours.
  p.SetScale(1.0f, 1.0f);
}

int RunMainProgram(Game& game) {
  auto& p = game.platform;
  StartUp(game);
  // The screen is never cleared: the background covers it every frame.
  while (true) {
    ScrollBackground(game);
    if (game.GameState == 0) {
      TitleStep(game);
    } else {
      PlayStep(game);
    }
    DrawHud(game);
    p.ShowFrame();
    if (p.KeyHits(kEscape) > 0) return 0;
  }
}

}  // namespace scroll

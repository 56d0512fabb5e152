#include "game.h"

namespace arena {

namespace {

using platform::vk::kEscape;

void StartUp(Game& game) {
  auto& p = game.platform;
  p.OpenDisplay(800, 600, 0, 60);
  p.SeedRandom(p.Millis());
  p.SetBlendMode(platform::BlendMode::Alpha);
  p.SetClearColor(32, 32, 32);
  Player::Init(game);
  Bullet::Init(game);
  Enemy::Init(game);
}

void ShowTitle(Game& game) {
  auto& p = game.platform;
  p.ClearScreen();
  Player::Draw(game);
  p.DrawText("Press any key", 342, 300);
  p.ShowFrame();
  p.WaitForKey();
}

void StartGame(Game& game) {
  auto& p = game.platform;
  game.Enemies.List.Clear();
  game.GameOver = 0;
  game.Player.Kills = 0;
  game.Player.Score = 0.0f;
  const int kind = p.RandInt(0, 2);
  const int y = p.RandInt(0, 600);
  const int x = p.RandInt(0, 800);
  Enemy::Create(game, static_cast<float>(x), static_cast<float>(y), kind);
  // One timer for the whole run, made when the first game begins.
  if (!game.FrameTimer) game.FrameTimer = p.CreateTimer(60.0);
  // No clear here: the first frame is composed over the title or game-over
  // frame still in the back buffer.
}

}  // namespace

void ComposeFrame(Game& game) {
  auto& p = game.platform;
  // Enemies made by Die during this walk are reached by it too, unless the
  // dying enemy was the last one.
  game.Enemies.List.Walk([&](Enemy& enemy) {
    enemy.Update(game);
    enemy.Draw(game);
  });
  game.Bullets.List.Walk([&](Bullet& bullet) {
    bullet.Update(game);
    bullet.Draw(game);
  });
  Player::Control(game);
  Player::Update(game);
  Player::Draw(game);
  p.SetRotation(0.0f);
  p.DrawText(ScoreLine(Level(game), game.Player.ShownScore), 320, 10);
}

namespace {

void ShowGameOver(Game& game) {
  auto& p = game.platform;
  p.DrawText("GAMEOVER", 360, 300);
  p.DrawText(ScoreLine(Level(game), Truncate(game.Player.Score)), 320, 316);
  p.DrawText("Press Any Key", 342, 332);
  p.ShowFrame();
  p.Pause(100);
  p.WaitForKey();
}

}  // namespace

int RunMainProgram(Game& game) {
  auto& p = game.platform;
  StartUp(game);
  ShowTitle(game);
  while (true) {
    StartGame(game);
    while (true) {
      if (p.KeyHeld(kEscape)) return 0;
      ComposeFrame(game);
      if (game.GameOver == 1) break;
      p.ShowFrame();
      p.ClearScreen();
      p.WaitTimer(*game.FrameTimer);
    }
    ShowGameOver(game);
  }
}

}  // namespace arena

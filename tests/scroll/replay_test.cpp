// Whole games played headless from recorded key scripts: the same timing of
// keys must give the same game, frame for frame.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "scroll_shooter/game.h"

#ifndef SCROLL_DIR
#error "the replay test needs SCROLL_DIR, the directory holding the game's data/"
#endif

namespace scroll_replay {
namespace {

namespace vk = platform::vk;

struct KeyEvent {
  std::int64_t frame;  // delivered right after this many frames were shown
  int key;
  bool down;
};

struct Outcome {
  std::int64_t frames = 0;
  std::uint64_t digest = 0;
  std::int32_t score = 0, lives = 0, level = 0, game_state = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "frames " << o.frames << " digest " << std::hex << o.digest << std::dec << " score " << o.score
             << " lives " << o.lives << " level " << o.level << " state " << o.game_state;
}

// FNV-1a, 64 bits, fed with every frame's state in turn.
class Digest {
 public:
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
      hash_ ^= b;
      hash_ *= 1099511628211ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

void AddFrame(Digest& digest, scroll::Game& game) {
  digest.Add(game.ShipX);
  digest.Add(game.ShipY);
  digest.Add(game.Score);
  digest.Add(game.Lives);
  digest.Add(game.Shield);
  digest.Add(game.LevelCounter);
  digest.Add(game.GameState);
  digest.Add(game.FireCounter);
  digest.Add(game.ScrollPos);
  digest.Add(game.ShotList.Size());
  digest.Add(game.ObjectList.Size());
  game.ShotList.Walk([&](scroll::S& s) {
    digest.Add(s.x);
    digest.Add(s.y);
    digest.Add(s.speed);
    digest.Add(s.angle);
    digest.Add(s.kind);
  });
  game.ObjectList.Walk([&](scroll::Z& z) {
    digest.Add(z.x);
    digest.Add(z.y);
    digest.Add(z.speed);
    digest.Add(z.angle);
    digest.Add(z.kind);
    digest.Add(z.hp);
    digest.Add(z.timer);
  });
}

// Runs to the chdir'd game directory for the program's relative asset paths.
class InGameDirectory {
 public:
  InGameDirectory() : before_(std::filesystem::current_path()) { std::filesystem::current_path(SCROLL_DIR); }
  ~InGameDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
  }

 private:
  std::filesystem::path before_;
};

platform::ImageRef WithoutPixels(const platform::Image& image) {
  auto empty = std::make_shared<platform::Image>();
  empty->frames.resize(image.frames.size());
  return empty;
}

// Decides the keys for the next frame from what it sees; used only to make
// new scripts.
using Player = std::function<void(std::int64_t frame, scroll::Game& game, std::vector<KeyEvent>& out)>;

// Plays the program until `frames` frames were shown. With a player, the
// player's key changes are scheduled as it goes and collected in `events`.
Outcome Play(std::vector<KeyEvent>& events, std::int64_t frames, const Player& player = nullptr) {
  InGameDirectory in_game_directory;
  platform::HeadlessBackend backend;
  platform::Platform platform(backend);
  scroll::Game game(platform);
  for (const KeyEvent& e : events) {
    if (e.down) {
      backend.KeyDownAfterFrame(e.frame, e.key);
    } else {
      backend.KeyUpAfterFrame(e.frame, e.key);
    }
  }
  Digest digest;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    // Nothing in the game reads a pixel back, so once the real pictures have
    // been loaded and drawn, pictures without pixels (same frame counts)
    // give the same game at a fraction of the cost.
    if (game.SpriteSheet && game.SpriteSheet->FrameCount() > 0 && game.SpriteSheet->frames[0].width > 0) {
      game.SpriteSheet = WithoutPixels(*game.SpriteSheet);
      game.BackgroundImage = WithoutPixels(*game.BackgroundImage);
    }
    AddFrame(digest, game);
    if (player && frame < frames) {
      std::vector<KeyEvent> next;
      player(frame, game, next);
      for (const KeyEvent& e : next) {
        events.push_back(e);
        if (e.down) {
          backend.KeyDownAfterFrame(e.frame, e.key);
        } else {
          backend.KeyUpAfterFrame(e.frame, e.key);
        }
      }
    }
    return frame < frames;
  };
  try {
    scroll::RunMainProgram(game);
  } catch (const platform::HeadlessStop&) {
  }
  return Outcome{backend.FramesShown(), digest.Value(), game.Score, game.Lives, game.LevelCounter / 100,
                 game.GameState};
}

struct Replay {
  std::vector<KeyEvent> events;
  Outcome expected;
};

std::filesystem::path ReplayDir() { return std::filesystem::path(__FILE__).parent_path() / "replays"; }

// Lines "frame key down|up"; one line "expect frames digest score lives level state".
Replay ReadReplay(const std::filesystem::path& path) {
  Replay replay;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line.rfind("expect", 0) == 0) {
      std::string word;
      fields >> word >> replay.expected.frames >> std::hex >> replay.expected.digest >> std::dec >>
          replay.expected.score >> replay.expected.lives >> replay.expected.level >> replay.expected.game_state;
      continue;
    }
    KeyEvent e{};
    std::string direction;
    fields >> e.frame >> e.key >> direction;
    e.down = direction == "down";
    replay.events.push_back(e);
  }
  return replay;
}

void WriteReplay(const std::filesystem::path& path, const std::string& about, const Replay& replay) {
  std::ofstream out(path);
  out << "# " << about << "\n";
  const Outcome& o = replay.expected;
  out << "expect " << o.frames << " " << std::hex << o.digest << std::dec << " " << o.score << " " << o.lives << " "
      << o.level << " " << o.game_state << "\n";
  for (const KeyEvent& e : replay.events) out << e.frame << " " << e.key << " " << (e.down ? "down" : "up") << "\n";
}

const char* const kReplays[] = {"hunter.txt", "rammer.txt", "weaver.txt"};

TEST(Replay, RecordedKeyScriptsReplayTheSameGame) {
  for (const char* name : kReplays) {
    SCOPED_TRACE(name);
    Replay replay = ReadReplay(ReplayDir() / name);
    ASSERT_GT(replay.expected.frames, 0) << "no expect line";
    ASSERT_FALSE(replay.events.empty());
    EXPECT_EQ(Play(replay.events, replay.expected.frames), replay.expected);
  }
}

TEST(Replay, AKeyOneFrameLaterChangesTheGame) {
  Replay replay = ReadReplay(ReplayDir() / kReplays[0]);
  constexpr std::int64_t kFrames = 600;
  std::vector<KeyEvent> shifted = replay.events;
  // The first arrow or space change after the game started.
  auto first_move = std::find_if(shifted.begin(), shifted.end(),
                                 [](const KeyEvent& e) { return e.key != vk::kN && e.key != vk::kEnter; });
  ASSERT_NE(first_move, shifted.end());
  ASSERT_LT(first_move->frame, kFrames - 100);
  ++first_move->frame;
  EXPECT_NE(Play(shifted, kFrames).digest, Play(replay.events, kFrames).digest);
}

}  // namespace
}  // namespace scroll_replay

namespace scroll_replay {
namespace {

// The keys a player holds, turned into down/up events when they change.
class Keys {
 public:
  void Want(std::int64_t frame, const std::vector<int>& wanted, std::vector<KeyEvent>& out) {
    for (int key : {vk::kLeft, vk::kRight, vk::kUp, vk::kDown, vk::kSpace}) {
      const bool want = std::find(wanted.begin(), wanted.end(), key) != wanted.end();
      bool& held = held_[key];
      if (want != held) out.push_back({frame, key, want});
      held = want;
    }
  }
  static void Tap(std::int64_t frame, int key, std::vector<KeyEvent>& out) {
    out.push_back({frame, key, true});
    out.push_back({frame, key, false});
  }

 private:
  bool held_[256] = {};
};

struct Target {
  float x, y;
  bool found;
};

// The nearest object of one of the kinds, by centre distance from the ship.
Target Nearest(scroll::Game& game, std::initializer_list<int> kinds) {
  Target best{0, 0, false};
  float best_d = 1e30f;
  game.ObjectList.Walk([&](scroll::Z& z) {
    if (std::find(kinds.begin(), kinds.end(), z.kind) == kinds.end() || z.hp > 999) return;
    const float d = std::abs(z.x - game.ShipX) + std::abs(z.y - game.ShipY);
    if (d < best_d) best = {z.x, z.y, true}, best_d = d;
  });
  return best;
}

// Answers N, starts a game, and starts a second one a second after the
// first ends; `steer` plays.
Player MakePlayer(std::function<std::vector<int>(std::int64_t, scroll::Game&)> steer) {
  auto keys = std::make_shared<Keys>();
  auto games = std::make_shared<int>(0);
  auto title_since = std::make_shared<std::int64_t>(-1);
  return [=](std::int64_t frame, scroll::Game& game, std::vector<KeyEvent>& out) {
    if (frame == 1) Keys::Tap(frame, vk::kN, out);
    if (game.GameState == 0) {
      keys->Want(frame, {}, out);
      if (*title_since < 0) *title_since = frame;
      if (*games < 2 && frame - *title_since == 60) {
        Keys::Tap(frame, vk::kEnter, out);
        ++*games;
      }
      return;
    }
    *title_since = -1;
    keys->Want(frame, steer(frame, game), out);
  };
}

// Chases the nearest enemy's column under fire and picks up bonuses.
std::vector<int> Hunter(std::int64_t frame, scroll::Game& game) {
  std::vector<int> keys;
  if (frame % 40 < 36) keys.push_back(vk::kSpace);
  const Target bonus = Nearest(game, {6});
  const Target enemy = Nearest(game, {3, 4, 5});
  const Target goal = bonus.found ? bonus : enemy;
  if (goal.found) {
    if (goal.x + 8 < game.ShipX) keys.push_back(vk::kLeft);
    if (goal.x - 8 > game.ShipX) keys.push_back(vk::kRight);
    if (bonus.found && bonus.y > game.ShipY) keys.push_back(vk::kDown);
    if (bonus.found && bonus.y + 40 < game.ShipY) keys.push_back(vk::kUp);
  }
  if (!bonus.found && game.ShipY < 380) keys.push_back(vk::kDown);
  return keys;
}

// Flies into the enemies, firing now and then: lives go fast.
std::vector<int> Rammer(std::int64_t frame, scroll::Game& game) {
  std::vector<int> keys;
  if (frame % 100 < 30) keys.push_back(vk::kSpace);
  const Target enemy = Nearest(game, {3, 4, 5});
  if (enemy.found) {
    if (enemy.x < game.ShipX) keys.push_back(vk::kLeft);
    if (enemy.x > game.ShipX) keys.push_back(vk::kRight);
    if (enemy.y < game.ShipY) keys.push_back(vk::kUp);
    if (enemy.y > game.ShipY) keys.push_back(vk::kDown);
  }
  return keys;
}

// Sweeps the field in diagonals, tapping fire, all four arrows at times.
std::vector<int> Weaver(std::int64_t frame, scroll::Game&) {
  std::vector<int> keys;
  if (frame % 3 == 0) keys.push_back(vk::kSpace);
  const std::int64_t phase = frame / 90 % 5;
  if (phase == 0) keys = {vk::kLeft, vk::kUp, vk::kSpace};
  if (phase == 1) keys = {vk::kRight, vk::kUp};
  if (phase == 2) keys = {vk::kRight, vk::kDown, vk::kSpace};
  if (phase == 3) keys = {vk::kLeft, vk::kRight, vk::kUp, vk::kDown};
  return keys;
}

// Makes new scripts from the players above; set SCROLL_RECORD_REPLAYS to
// the frame budget to run it, then check the written files in.
TEST(Replay, RecordNewScriptsWhenAsked) {
  const char* budget = std::getenv("SCROLL_RECORD_REPLAYS");
  if (budget == nullptr) GTEST_SKIP() << "set SCROLL_RECORD_REPLAYS=<frames> to record";
  const std::int64_t frames = std::atoll(budget);
  const struct {
    const char* name;
    const char* about;
    std::vector<int> (*steer)(std::int64_t, scroll::Game&);
  } players[] = {
      {kReplays[0], "chases enemies and bonuses under fire", Hunter},
      {kReplays[1], "rams the enemies", Rammer},
      {kReplays[2], "sweeps the field diagonally", Weaver},
  };
  for (const auto& p : players) {
    Replay replay;
    // What the recording covers, so a script that misses something shows.
    auto seen = std::make_shared<std::array<int, 9>>();
    auto rings = std::make_shared<int>(0);
    auto shots_before = std::make_shared<std::size_t>(0);
    auto games = std::make_shared<int>(0);
    auto lives_lost = std::make_shared<int>(0);
    auto bonuses = std::make_shared<int>(0);
    auto last = std::make_shared<std::array<std::int32_t, 3>>();
    const Player play = MakePlayer(p.steer);
    auto watched = [=](std::int64_t frame, scroll::Game& game, std::vector<KeyEvent>& out) {
      game.ObjectList.Walk([&](scroll::Z& z) {
        // A spawn's first update leaves it one step below y -32 or beside x 110 / 499.
        if ((z.kind == 3 || z.kind == 4) && z.y < -29.0f) ++(*seen)[z.kind];
        if (z.kind == 5 && (z.x == 117.0f || z.x == 492.0f)) ++(*seen)[z.kind];
      });
      if (game.ShotList.Size() >= *shots_before + 72) ++*rings;
      *shots_before = game.ShotList.Size();
      if (game.GameState == 1 && (*last)[2] == 0) ++*games;
      if (game.GameState == 1 && game.Lives < (*last)[1] && (*last)[2] == 1) ++*lives_lost;
      if (game.GameState == 1 && game.Score - (*last)[0] >= 1000) ++*bonuses;
      *last = {game.Score, game.Lives, game.GameState};
      play(frame, game, out);
    };
    replay.expected = Play(replay.events, frames, watched);
    std::cout << p.name << ": " << replay.expected << "; spawned kinds 3/4/5: " << (*seen)[3] << "/" << (*seen)[4]
              << "/" << (*seen)[5] << ", games " << *games << ", lives lost " << *lives_lost << ", frames with a bonus "
              << *bonuses << ", rings " << *rings << ", key events " << replay.events.size() << "\n";
    WriteReplay(ReplayDir() / p.name, p.about, replay);
    std::vector<KeyEvent> again = replay.events;
    EXPECT_EQ(Play(again, frames), replay.expected) << p.name << ": the recording must replay as it was played";
  }
}

}  // namespace
}  // namespace scroll_replay

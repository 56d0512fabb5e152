// Whole games played headless from recorded key scripts: the same timing of
// keys must give the same game, frame for frame.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
  ASSERT_GT(replay.events.size(), 4u);
  // The first arrow or space change after the game started.
  for (KeyEvent& e : replay.events) {
    if (e.key != vk::kN && e.key != vk::kEnter) {
      ++e.frame;
      break;
    }
  }
  EXPECT_NE(Play(replay.events, replay.expected.frames).digest, replay.expected.digest);
}

}  // namespace
}  // namespace scroll_replay

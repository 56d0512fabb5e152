// Whole games played headless from recorded key scripts: the same timing of
// keys must give the same game, frame for frame. Each replay keeps, beside
// its key script, the game's state after every frame shown, so a replay
// that no longer matches names the first frame and field that changed.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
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

// The state after one frame shown, one text per column: the game's numbers
// as they are (floats to nine digits, which tell any two apart), and for
// each field of the shot and object records a 16-bit digest of that field
// down the list.
using FrameState = std::vector<std::string>;

const std::vector<std::string>& Columns() {
  static const std::vector<std::string> columns = {
      "ShipX",       "ShipY",        "Shield",      "Score",        "Lives",          "LevelCounter",
      "GameState",   "FireCounter",  "ScrollPos",   "ShotList",     "ShotList.x",     "ShotList.y",
      "ShotList.speed", "ShotList.angle", "ShotList.kind", "ObjectList", "ObjectList.x", "ObjectList.y",
      "ObjectList.speed", "ObjectList.angle", "ObjectList.kind", "ObjectList.hp", "ObjectList.timer"};
  return columns;
}

std::string Text(float value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.9g", static_cast<double>(value));
  return out;
}
std::string Text(std::int32_t value) { return std::to_string(value); }
std::string Text(std::size_t value) { return std::to_string(value); }

// FNV-1a over the bytes of one field of every record, in list order,
// folded to 16 bits.
class FieldDigest {
 public:
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
      hash_ ^= b;
      hash_ *= 16777619u;
    }
  }
  std::string Hex() const {
    char out[8];
    std::snprintf(out, sizeof out, "%04x", static_cast<unsigned>((hash_ >> 16) ^ (hash_ & 0xFFFFu)));
    return out;
  }

 private:
  std::uint32_t hash_ = 2166136261u;
};

template <class Record, class... Fields>
void AddListColumns(FrameState& state, platform::ObjectList<Record>& list, Fields... fields) {
  state.push_back(Text(list.Size()));
  for (auto field : {fields...}) {
    FieldDigest digest;
    list.Walk([&](Record& r) { field(r, digest); });
    state.push_back(digest.Hex());
  }
}

FrameState StateOf(scroll::Game& game) {
  FrameState state = {Text(game.ShipX),        Text(game.ShipY),     Text(game.Shield),
                      Text(game.Score),        Text(game.Lives),     Text(game.LevelCounter),
                      Text(game.GameState),    Text(game.FireCounter), Text(game.ScrollPos)};
  using ShotField = void (*)(scroll::S&, FieldDigest&);
  AddListColumns(state, game.ShotList, ShotField{[](scroll::S& s, FieldDigest& d) { d.Add(s.x); }},
                 ShotField{[](scroll::S& s, FieldDigest& d) { d.Add(s.y); }},
                 ShotField{[](scroll::S& s, FieldDigest& d) { d.Add(s.speed); }},
                 ShotField{[](scroll::S& s, FieldDigest& d) { d.Add(s.angle); }},
                 ShotField{[](scroll::S& s, FieldDigest& d) { d.Add(s.kind); }});
  using ObjectField = void (*)(scroll::Z&, FieldDigest&);
  AddListColumns(state, game.ObjectList, ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.x); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.y); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.speed); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.angle); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.kind); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.hp); }},
                 ObjectField{[](scroll::Z& z, FieldDigest& d) { d.Add(z.timer); }});
  return state;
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

// Plays the program until `frames` frames were shown and gives the state
// after each. With a player, the player's key changes are scheduled as it
// goes and collected in `events`.
std::vector<FrameState> Play(std::vector<KeyEvent>& events, std::int64_t frames, const Player& player = nullptr) {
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
  std::vector<FrameState> states;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    // Nothing in the game reads a pixel back, so once the real pictures have
    // been loaded and drawn, pictures without pixels (same frame counts)
    // give the same game at a fraction of the cost.
    if (game.SpriteSheet && game.SpriteSheet->FrameCount() > 0 && game.SpriteSheet->frames[0].width > 0) {
      game.SpriteSheet = WithoutPixels(*game.SpriteSheet);
      game.BackgroundImage = WithoutPixels(*game.BackgroundImage);
    }
    states.push_back(StateOf(game));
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
  return states;
}

struct Replay {
  std::vector<KeyEvent> events;
  std::vector<FrameState> expected;  // after each frame shown, from frame 1
};

std::filesystem::path ReplayDir() { return std::filesystem::path(__FILE__).parent_path() / "replays"; }
std::filesystem::path KeysFile(const std::string& name) { return ReplayDir() / (name + ".keys"); }
std::filesystem::path FramesFile(const std::string& name) { return ReplayDir() / (name + ".frames"); }

// Keys: lines "frame key down|up". Frames: a header of column names, then
// "frame value value ..." for each frame shown.
Replay ReadReplay(const std::string& name) {
  Replay replay;
  std::ifstream keys(KeysFile(name));
  std::string line;
  while (std::getline(keys, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    KeyEvent e{};
    std::string direction;
    fields >> e.frame >> e.key >> direction;
    e.down = direction == "down";
    replay.events.push_back(e);
  }
  std::ifstream frames(FramesFile(name));
  while (std::getline(frames, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::int64_t frame = 0;
    fields >> frame;
    FrameState state;
    std::string value;
    while (fields >> value) state.push_back(value);
    replay.expected.push_back(std::move(state));
  }
  return replay;
}

void WriteReplay(const std::string& name, const std::string& about, const Replay& replay) {
  std::ofstream keys(KeysFile(name));
  keys << "# " << about << "\n";
  for (const KeyEvent& e : replay.events) keys << e.frame << " " << e.key << " " << (e.down ? "down" : "up") << "\n";
  std::ofstream frames(FramesFile(name));
  frames << "# frame";
  for (const std::string& column : Columns()) frames << " " << column;
  frames << "\n";
  for (std::size_t k = 0; k < replay.expected.size(); ++k) {
    frames << k + 1;
    for (const std::string& value : replay.expected[k]) frames << " " << value;
    frames << "\n";
  }
}

std::string Joined(const FrameState& state) {
  std::string out;
  for (std::size_t c = 0; c < state.size(); ++c) {
    out += (c < Columns().size() ? Columns()[c] : "?") + "=" + state[c] + (c + 1 < state.size() ? " " : "");
  }
  return out;
}

std::string ColumnName(std::size_t c) { return c < Columns().size() ? Columns()[c] : "an extra column"; }

// Empty when the two runs agree; else the first frame that differs, with
// every field that differs in it (a change to one field of a record often
// shows in its position too).
std::string FirstDifference(const std::vector<FrameState>& expected, const std::vector<FrameState>& played) {
  for (std::size_t k = 0; k < std::min(expected.size(), played.size()); ++k) {
    std::ostringstream fields;
    for (std::size_t c = 0; c < std::max(expected[k].size(), played[k].size()); ++c) {
      const std::string want = c < expected[k].size() ? expected[k][c] : "(none)";
      const std::string got = c < played[k].size() ? played[k][c] : "(none)";
      if (want == got) continue;
      fields << (fields.tellp() > 0 ? "; " : "") << ColumnName(c) << ": expected " << want << ", played " << got;
    }
    if (fields.tellp() == 0) continue;
    std::ostringstream out;
    out << "frame " << k + 1 << " first differs in " << fields.str() << "\n  expected: " << Joined(expected[k])
        << "\n  played:   " << Joined(played[k]);
    if (k > 0) out << "\n  the frame before, alike in both: " << Joined(played[k - 1]);
    return out.str();
  }
  if (expected.size() != played.size()) {
    return "frames shown: expected " + std::to_string(expected.size()) + ", played " + std::to_string(played.size());
  }
  return {};
}

const char* const kReplays[] = {"hunter", "rammer", "weaver"};

TEST(Replay, RecordedKeyScriptsReplayTheSameGame) {
  for (const char* name : kReplays) {
    SCOPED_TRACE(name);
    Replay replay = ReadReplay(name);
    ASSERT_FALSE(replay.expected.empty()) << "no frames in " << FramesFile(name);
    ASSERT_FALSE(replay.events.empty()) << "no keys in " << KeysFile(name);
    for (const FrameState& state : replay.expected) ASSERT_EQ(state.size(), Columns().size()) << FramesFile(name);
    const std::vector<FrameState> played = Play(replay.events, static_cast<std::int64_t>(replay.expected.size()));
    const std::string difference = FirstDifference(replay.expected, played);
    EXPECT_TRUE(difference.empty()) << name << ": " << difference
                                    << "\nThe game changed there. Find out why; recording again is no fix.";
  }
}

TEST(Replay, AKeyOneFrameLaterChangesTheGame) {
  Replay replay = ReadReplay(kReplays[0]);
  constexpr std::int64_t kFrames = 600;
  std::vector<KeyEvent> shifted = replay.events;
  // The first arrow or space change after the game started.
  auto first_move = std::find_if(shifted.begin(), shifted.end(),
                                 [](const KeyEvent& e) { return e.key != vk::kN && e.key != vk::kEnter; });
  ASSERT_NE(first_move, shifted.end());
  ASSERT_LT(first_move->frame, kFrames - 100);
  ++first_move->frame;
  EXPECT_FALSE(FirstDifference(Play(shifted, kFrames), Play(replay.events, kFrames)).empty());
}

TEST(Replay, ADifferenceIsNamedByFrameAndField) {
  const std::vector<FrameState> expected = {{"1", "2", "3"}, {"4", "5", "6"}};
  std::vector<FrameState> played = expected;
  EXPECT_EQ(FirstDifference(expected, played), "");
  played[1][2] = "7";
  played[1][0] = "8";
  const std::string difference = FirstDifference(expected, played);
  EXPECT_EQ(difference.rfind("frame 2 first differs in ShipX: expected 4, played 8; Shield: expected 6, played 7\n", 0),
            0u)
      << difference;
  played.pop_back();
  EXPECT_EQ(FirstDifference(expected, played), "frames shown: expected 2, played 1");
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
// the frame budget to run it, then check the written files in. It writes
// only replays that are not there: a recorded game that no longer replays
// is a changed game, to be understood, not recorded over.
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
    if (std::filesystem::exists(KeysFile(p.name)) || std::filesystem::exists(FramesFile(p.name))) {
      std::cout << p.name << ": already recorded, left as it is\n";
      continue;
    }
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
    std::cout << p.name << ": " << Joined(replay.expected.back()) << "; spawned kinds 3/4/5: " << (*seen)[3] << "/"
              << (*seen)[4] << "/" << (*seen)[5] << ", games " << *games << ", lives lost " << *lives_lost
              << ", frames with a bonus " << *bonuses << ", rings " << *rings << ", key events "
              << replay.events.size() << "\n";
    WriteReplay(p.name, p.about, replay);
    std::vector<KeyEvent> again = replay.events;
    EXPECT_EQ(FirstDifference(replay.expected, Play(again, frames)), "")
        << p.name << ": the recording must replay as it was played";
  }
}

}  // namespace
}  // namespace scroll_replay

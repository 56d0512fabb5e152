// The scrolling shooter's start-up and frame loop, played on the headless
// backend with the generated assets.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "program_fixture.h"

namespace scroll_test {
namespace {

using platform::vk::kEnter;
using platform::vk::kEscape;
using platform::vk::kN;
using platform::vk::kY;
using test_support::TextShownAt;

// Presses are scheduled as this clock value plus milliseconds, so kStart + 100 falls a tenth of a
// second into the run.
constexpr std::int64_t kStart = 1'000'000;  // the headless clock at start-up

TEST_F(ProgramTest, QuestionIsAskedInAWindowAndWaitsForAnAnswer) {
  std::optional<platform::Canvas> question;
  // Frames are counted from 1, so frame 1 is the question; returning true lets the run go on until
  // the backend stops it.
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame == 1) question = canvas;
    return true;
  };
  // Neither N nor Y: Enter and Escape do not end the question.
  backend.TapAt(kStart + 100, kEnter);
  backend.TapAt(kStart + 200, kEscape);
  // Run yields no status only when HeadlessStop was thrown, so the program was still waiting for Y
  // or N when it was stopped.
  EXPECT_FALSE(Run().has_value());
  EXPECT_EQ(backend.FramesShown(), 1);
  ASSERT_TRUE(question.has_value());
  EXPECT_EQ(backend.Mode().width, 640);
  EXPECT_EQ(backend.Mode().height, 480);
  // Depth 0 is the windowed mode; the fullscreen answers in StartUpTest reopen the display with
  // depth 32.
  EXPECT_EQ(backend.Mode().depth, 0);
  EXPECT_EQ(backend.Mode().refresh_hz, 60);
  EXPECT_TRUE(TextShownAt(*question, "FULLSCREEN Y/N", 9, 9));
  EXPECT_EQ(question->PixelAt(300, 300), kBlack) << "nothing else on the question frame";
}

// state_in_first_frame is GameState as seen when frame 2, the first after the question, is
// presented; ends_after_first_frame means the program returns status 0 on its own after that
// frame.
struct StartUpCase {
  const char* name;
  std::vector<std::pair<std::int64_t, int>> presses;  // (ms after start, key)
  bool fullscreen;
  std::int32_t state_in_first_frame;
  bool ends_after_first_frame;
};

class StartUpTest : public ProgramTest, public ::testing::WithParamInterface<StartUpCase> {};

// Returning frame < 4 stops a run that does not end by itself after four frames shown: the
// question and three loop frames.
TEST_P(StartUpTest, AnswerAndEarlyHits) {
  const StartUpCase& c = GetParam();
  // Presses in time order; the keys stay down, so no release holds up
  // the events after it.
  for (const auto& [at, key] : c.presses) backend.KeyDownAt(kStart + at, key);
  std::int32_t state_after_first = -1;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame == 2) state_after_first = game.GameState;
    return frame < 4;
  };
  const std::optional<int> status = Run();
  EXPECT_EQ(backend.Mode().depth, c.fullscreen ? 32 : 0);
  EXPECT_EQ(backend.Mode().width, 640);
  EXPECT_EQ(backend.Mode().height, 480);
  EXPECT_EQ(backend.Mode().refresh_hz, 60);
  EXPECT_EQ(backend.MouseHidden(), c.fullscreen);
  // A fullscreen answer opens the display a second time, which also hides the mouse.
  EXPECT_EQ(backend.DisplayOpenCount(), c.fullscreen ? 2 : 1);
  EXPECT_EQ(state_after_first, c.state_in_first_frame);
  if (c.ends_after_first_frame) {
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(backend.FramesShown(), 2) << "the question, then one frame";
  } else {
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(backend.FramesShown(), 4);
  }
}

// Enter before N still starts a game in the first loop frame (state 1), while Enter before Y is
// lost when the display is reopened; Escape before N ends the program after one frame, but before
// Y it is forgotten in the same way.
INSTANTIATE_TEST_SUITE_P(
    Answers, StartUpTest,
    ::testing::Values(StartUpCase{"N", {{100, kN}}, false, 0, false},
                      StartUpCase{"Y", {{100, kY}}, true, 0, false},
                      // Both hit before one pass: Y is asked second and wins.
                      StartUpCase{"NAndYTogether", {{100, kN}, {100, kY}}, true, 0, false},
                      StartUpCase{"YAndNTogether", {{100, kY}, {100, kN}}, true, 0, false},
                      StartUpCase{"EnterThenN", {{50, kEnter}, {100, kN}}, false, 1, false},
                      // Reopening the display forgets the hits of the question.
                      StartUpCase{"EnterThenY", {{50, kEnter}, {100, kY}}, true, 0, false},
                      StartUpCase{"EscapeThenN", {{50, kEscape}, {100, kN}}, false, 0, true},
                      StartUpCase{"EscapeThenY", {{50, kEscape}, {100, kY}}, true, 0, false}),
    [](const ::testing::TestParamInfo<StartUpCase>& case_info) { return std::string(case_info.param.name); });

// Stopping after frame 2 checks the assets and voices after exactly one loop frame; the sizes
// match the pictures PlayTest makes in code: 3 background frames of 640 by 960 and 32 sprite
// frames of 64 by 64.
TEST_F(ProgramTest, AssetsAndMusicAreReadyBeforeTheFirstFrame) {
  backend.KeyDownAt(kStart + 100, kN);
  std::size_t voices = 0;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame == 2) voices = platform.mixer().VoiceCount();
    return frame < 2;
  };
  Run();
  ASSERT_NE(game.BackgroundImage, nullptr);
  EXPECT_EQ(game.BackgroundImage->FrameCount(), 3);
  EXPECT_EQ(game.BackgroundImage->width, 640);
  EXPECT_EQ(game.BackgroundImage->height, 960);
  ASSERT_NE(game.SpriteSheet, nullptr);
  EXPECT_EQ(game.SpriteSheet->FrameCount(), 32);
  EXPECT_EQ(game.SpriteSheet->width, 64);
  EXPECT_EQ(game.SpriteSheet->height, 64);
  EXPECT_NE(game.ExplosionSound, nullptr);
  EXPECT_NE(game.ShotSound, nullptr);
  EXPECT_NE(game.BonusSound, nullptr);
  ASSERT_NE(game.Music, nullptr);
  EXPECT_TRUE(game.Music->looping);
  EXPECT_FALSE(game.ShotSound->looping);
  // One voice means the looping music is the only sound started, since no shot or explosion
  // happens on a title frame.
  EXPECT_EQ(voices, 1u) << "the music plays from the first frame";
}

TEST_F(ProgramTest, TitleFramesShowBackgroundTitleAndHud) {
  backend.KeyDownAt(kStart + 100, kN);
  std::vector<platform::Canvas> frames;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    if (frame >= 2) frames.push_back(canvas);
    return frame < 3;
  };
  Run();
  ASSERT_EQ(frames.size(), 2u);
  // After loop frame 1 the scroll position is 0.5 and after loop frame 2 it is 1.0; TitleFrame
  // draws the background at scroll_pos - 480, then background frame 2 over it, then the HUD.
  EXPECT_TRUE(SameCanvas(frames[0], TitleFrame(0.5f, 0, 0, 0)));
  EXPECT_TRUE(SameCanvas(frames[1], TitleFrame(1.0f, 0, 0, 0)));
  // This check fails if the half-pixel step changed nothing visible, so the two equalities above
  // cannot pass by accident.
  EXPECT_FALSE(SameCanvas(frames[1], TitleFrame(0.5f, 0, 0, 0))) << "the background scrolled";
  EXPECT_TRUE(OutlinedTextAt(frames[0], "SCORE: 0", 145, 2));
  EXPECT_TRUE(OutlinedTextAt(frames[0], "LIVES: 0", 430, 2));
  EXPECT_TRUE(OutlinedTextAt(frames[0], "LEVEL: 0", 145, 440));
}

// The scroll position grows by 0.5 per loop frame: after loop frame k it is k / 2, so the draw
// offset scroll - 480 starts at -479.5 and reaches 0 at loop frame 960. Loop frame 961 wraps it to
// 0, which is an offset of -480, and frame 962 gives -479.5 again.
TEST_F(ProgramTest, BackgroundScrollsHalfAPixelAndWrapsAfter961Frames) {
  backend.KeyDownAt(kStart + 100, kN);
  // A game started midway does not move the scroll position.
  backend.KeyDownAfterFrame(500, kEnter);
  // 1000 answers cover all the play frames that follow the start after frame 500.
  NoEnemies(1'000);
  std::vector<float> scroll;  // by frame of the loop, from 1
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame >= 2) scroll.push_back(game.ScrollPos);
    // Stopping after frame 963 records 962 loop frames, one more than the wrap needs.
    return frame < 963;
  };
  Run();
  ASSERT_EQ(scroll.size(), 962u);
  EXPECT_EQ(game.GameState, 1);
  EXPECT_EQ(scroll[0] - 480.0f, -479.5f);
  EXPECT_EQ(scroll[1], 1.0f);
  // Entries 498 to 500 lie around the game start after shown frame 500 and keep the same
  // half-pixel step.
  EXPECT_EQ(scroll[498], 249.5f);
  EXPECT_EQ(scroll[499], 250.0f);
  EXPECT_EQ(scroll[500], 250.5f);
  EXPECT_EQ(scroll[959] - 480.0f, 0.0f);
  EXPECT_EQ(scroll[960] - 480.0f, -480.0f);
  EXPECT_EQ(scroll[961] - 480.0f, -479.5f);
}

// Enter is held down after frame 10 while the game is playing, so only the title frame after the
// game ends takes it, starting the next game at once.
TEST_F(ProgramTest, EnterHitDuringPlayStartsTheNextGameInTheFirstTitleFrame) {
  backend.KeyDownAt(kStart + 100, kN);
  backend.KeyDownAfterFrame(3, kEnter);  // taken by the third loop frame
  backend.KeyUpAfterFrame(4, kEnter);
  backend.KeyDownAfterFrame(10, kEnter);  // during play: waits for the title
  backend.KeyUpAfterFrame(11, kEnter);
  NoEnemies(100);
  std::vector<std::int32_t> states;
  std::optional<platform::Canvas> restart;
  std::optional<platform::Canvas> last_play;
  float restart_scroll = 0;
  std::int32_t final_score = 0;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas& canvas) {
    states.push_back(game.GameState);
    // The last life is lost in frame 21 of the loop.
    if (frame == 21) game.Lives = 0;
    if (frame == 22) {
      last_play = canvas;
      final_score = game.Score;
    }
    if (frame == 23) {
      restart = canvas;
      restart_scroll = game.ScrollPos;
    }
    return frame < 24;
  };
  Run();
  ASSERT_EQ(states.size(), 24u);
  // Frames shown: 1 question, 2..4 title (4 starts the game), 5..22 play,
  // 23 title (starts the next game), 24 play.
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(states[i], 0) << "frame " << i + 1;
  for (std::size_t i = 3; i < 21; ++i) EXPECT_EQ(states[i], 1) << "frame " << i + 1;
  EXPECT_EQ(states[21], 0) << "the frame that lost the last life ends the game";
  EXPECT_EQ(states[22], 1) << "the first title frame starts the next game";
  EXPECT_EQ(states[23], 1);
  // Shown frames 5 to 22 are 18 play frames; frame 4 started the game and added nothing to the
  // score.
  EXPECT_EQ(final_score, 18) << "one point for each of the 18 play frames";
  ASSERT_TRUE(last_play.has_value());
  EXPECT_TRUE(OutlinedTextAt(*last_play, "LIVES: 0", 430, 2));
  EXPECT_TRUE(OutlinedTextAt(*last_play, "SCORE: 18", 145, 2));
  ASSERT_TRUE(restart.has_value());
  // The title picture for one frame, with the new game's values in the HUD.
  EXPECT_TRUE(SameCanvas(*restart, TitleFrame(restart_scroll, 0, 3, 1)));
}

TEST_F(ProgramTest, FireCounterCarriesFromTheEndOfAGameIntoTheNext) {
  backend.KeyDownAt(kStart + 100, kN);
  backend.KeyDownAfterFrame(2, kEnter);  // frame 3 starts the game
  backend.KeyUpAfterFrame(3, kEnter);
  backend.KeyDownAfterFrame(3, platform::vk::kSpace);  // held from play frame 1 (frame 4) to the end
  backend.KeyDownAfterFrame(6, kEnter);  // waits for the next title frame
  NoEnemies(100);
  // The vectors start with one placeholder so that index n holds the values after shown frame n.
  std::vector<std::size_t> shots(1, 0);  // by frame shown, from 1
  std::vector<std::int32_t> states(1, 0);
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    shots.push_back(game.ShotList.Size());
    states.push_back(game.GameState);
    // Play frame 5 leaves the count at 5; the next one, its 6, ends the game.
    if (frame == 8) game.Lives = 0;
    return frame < 24;
  };
  Run();
  // 25 entries: the placeholder plus 24 frames shown.
  ASSERT_EQ(shots.size(), 25u);
  EXPECT_EQ(shots[4], 6u) << "the first volley, in the first play frame";
  EXPECT_EQ(states[9], 0) << "frame 9 ended the first game";
  EXPECT_EQ(states[10], 1) << "frame 10, a title frame, started the next";
  // The count runs on from 6: 7, 8, ..., 15, 16 (back to 0), then 1 with a
  // volley in the eleventh play frame of the new game, frame 21.
  for (int frame = 11; frame <= 20; ++frame) EXPECT_EQ(shots[frame], 0u) << "frame " << frame;
  EXPECT_EQ(shots[21], 6u);
}

// Plays the program with the scripted presses and mixes one frame's worth
// of sound after each frame shown: what the player would hear.
std::vector<std::vector<float>> SoundPerFrame(const std::vector<std::pair<std::int64_t, int>>& presses_after_frame,
                                              std::int64_t frames, std::int32_t& final_state) {
  // A separate backend, platform and game for each call lets two runs be compared side by side.
  platform::HeadlessBackend b;
  platform::Platform p(b);
  scroll::Game g(p);
  b.KeyDownAt(kStart + 100, kN);
  for (const auto& [frame, key] : presses_after_frame) b.KeyDownAfterFrame(frame, key);
  auto scripted = std::make_unique<ScriptedRandom>();
  for (int i = 0; i < 100; ++i) scripted->values.push_back(2);  // no enemies
  p.SetRandomSource(std::move(scripted));
  std::vector<std::vector<float>> sound;
  b.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame >= 2) {
      // Two floats are kept for each of the 800 mixed frames.
      std::vector<float> mixed(2 * 800);
      p.mixer().Mix(mixed.data(), 800);
      sound.push_back(std::move(mixed));
      // No shots or enemies happen here, so any extra voice would be a sound started by the game
      // start.
      EXPECT_EQ(p.mixer().VoiceCount(), 1u) << "the music alone, frame " << frame;
    }
    // The run shows the given number of frames, and sound is taken from frame 2 on, so 20 frames
    // give 19 buffers.
    return frame < frames;
  };
  try {
    // When on_present returns false the run ends with HeadlessStop, which is expected here and
    // ignored.
    scroll::RunMainProgram(g);
  } catch (const platform::HeadlessStop&) {
  }
  final_state = g.GameState;
  return sound;
}

TEST_F(ProgramTest, MusicRunsOnThroughAGameStart) {
  // The same run with and without Enter hit in frame 10: a game start
  // leaves the music where it was.
  std::int32_t state_without = -1, state_with = -1;
  const auto without_game = SoundPerFrame({}, 20, state_without);
  const auto with_game = SoundPerFrame({{10, kEnter}}, 20, state_with);
  EXPECT_EQ(state_without, 0);
  EXPECT_EQ(state_with, 1) << "a game was started";
  ASSERT_EQ(without_game.size(), 19u);
  ASSERT_EQ(with_game.size(), 19u);
  for (std::size_t k = 0; k < without_game.size(); ++k) {
    EXPECT_EQ(with_game[k], without_game[k]) << "sound after frame " << k + 2;
  }
  // The last buffer comes after frame 20, well after the start in frame 10, and it must not be
  // silence.
  const std::vector<float>& after_start = without_game.back();
  EXPECT_TRUE(std::any_of(after_start.begin(), after_start.end(), [](float v) { return v != 0.0f; }))
      << "the music is audible there";
}

TEST_F(ProgramTest, ListsAreEmptiedByEveryTitleFrame) {
  backend.KeyDownAt(kStart + 100, kN);
  backend.KeyDownAfterFrame(2, kEnter);
  NoEnemies(100);
  std::size_t shots_in_title = 99;
  std::size_t objects_in_title = 99;
  backend.on_present = [&](std::int64_t frame, const platform::Canvas&) {
    if (frame == 2) {
      // Left over from a game, as if it had just ended.
      scroll::CreateShot(game, 300, 300, 0, 20.0f, 1);
      scroll::CreateObject(game, 300, 100, 1.0f, 180, 4, 2, 40);
    }
    if (frame == 3) {
      shots_in_title = game.ShotList.Size();
      objects_in_title = game.ObjectList.Size();
    }
    return frame < 3;
  };
  Run();
  EXPECT_EQ(game.GameState, 1) << "Enter was taken in the second loop frame";
  EXPECT_EQ(shots_in_title, 0u);
  EXPECT_EQ(objects_in_title, 0u);
}

TEST_F(ProgramTest, EscapeEndsTheProgramAtTheEndOfAFrameInEitherState) {
  // Each pass builds its own backend and game, so the title-state run leaves nothing behind for
  // the playing run.
  for (const bool playing : {false, true}) {
    platform::HeadlessBackend b;
    platform::Platform p(b);
    scroll::Game g(p);
    b.KeyDownAt(kStart + 100, kN);
    if (playing) b.KeyDownAfterFrame(2, kEnter);
    b.KeyDownAfterFrame(6, kEscape);
    auto scripted = std::make_unique<ScriptedRandom>();
    for (int i = 0; i < 10; ++i) scripted->values.push_back(2);
    p.SetRandomSource(std::move(scripted));
    EXPECT_EQ(scroll::RunMainProgram(g), 0);
    // Escape pressed after frame 6 is read before another frame is drawn, so the program returns 0
    // with exactly six frames shown.
    EXPECT_EQ(b.FramesShown(), 6) << "asked right after the show that it followed: no further frame";
    EXPECT_EQ(g.GameState, playing ? 1 : 0);
  }
}

// A copy of the generated data/ directory with some files left out.
class MissingAssetTest : public ::testing::Test {
 protected:
  // The directory name holds the process id and the test name, so runs and tests do not share a
  // copy; remove_all clears one left from an earlier run.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("scroll_missing_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SCROLL_DIR) / "data")) {
      std::filesystem::copy_file(entry.path(), dir / "data" / entry.path().filename());
    }
    // The program opens data/ relative to the working directory, so it must run from inside the
    // copy.
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Going back to SCROLL_DIR before deleting the copy leaves later tests in the directory of the
    // real assets.
    EXPECT_EQ(chdir(SCROLL_DIR), 0);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

// Each image is removed in turn and copied back at the end of its pass, so every pass lacks
// exactly one file.
TEST_F(MissingAssetTest, MissingImageStopsStartUpNamingTheFile) {
  for (const char* name : {"data/gb.png", "data/gs.png"}) {
    std::filesystem::remove(dir / name);
    platform::HeadlessBackend b;
    platform::Platform p(b);
    scroll::Game g(p);
    b.KeyDownAt(kStart + 100, kN);
    try {
      scroll::RunMainProgram(g);
      ADD_FAILURE() << "started without " << name;
    } catch (const platform::StartupError& error) {
      EXPECT_NE(error.message.find(name), std::string::npos) << error.message;
    }
    // One frame shown means the images are loaded only after the question has been answered.
    EXPECT_EQ(b.FramesShown(), 1) << "only the question was shown";
    std::filesystem::copy_file(std::filesystem::path(SCROLL_DIR) / name, dir / name);
  }
}

TEST_F(MissingAssetTest, MissingSoundsLeaveTheGameSilent) {
  for (const char* name : {"data/se.wav", "data/ss.wav", "data/sc.wav", "data/sbg.ogg"}) {
    std::filesystem::remove(dir / name);
  }
  platform::HeadlessBackend b;
  platform::Platform p(b);
  scroll::Game g(p);
  b.KeyDownAt(kStart + 100, kN);
  b.KeyDownAfterFrame(2, kEnter);
  b.KeyDownAfterFrame(2, platform::vk::kSpace);  // a volley, with no shot sound
  b.KeyDownAfterFrame(5, kEscape);
  auto scripted = std::make_unique<ScriptedRandom>();
  for (int i = 0; i < 10; ++i) scripted->values.push_back(2);
  p.SetRandomSource(std::move(scripted));
  EXPECT_EQ(scroll::RunMainProgram(g), 0);
  EXPECT_EQ(b.FramesShown(), 5);
  EXPECT_EQ(g.ExplosionSound, nullptr);
  EXPECT_EQ(g.ShotSound, nullptr);
  EXPECT_EQ(g.Music, nullptr);
  // Six shots are one volley's worth: the volley was fired even though there was no shot sound to
  // play.
  EXPECT_EQ(g.ShotList.Size(), 6u);
  // No voice at all, not even the music, because every sound file failed to load.
  EXPECT_EQ(p.mixer().VoiceCount(), 0u);
}

}  // namespace
}  // namespace scroll_test

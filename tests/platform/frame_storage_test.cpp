// Frames composed in memory the display lends: the picture moves in and
// out whole, draws land there only while it is lent, and the platform
// never leaves the canvas in memory the display is about to take away.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/canvas.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Filler the test memory starts with; a word still holding it was never written by the canvas or
// the platform.
constexpr std::uint32_t kUntouched = 0x12345678u;
// Opaque black in the canvas's packing: alpha in the top byte, then red, green and blue, so
// SetClearColor(1, 2, 3) gives 0xFF010203. New canvases and newly opened displays start with it.
constexpr std::uint32_t kBlack = 0xFF000000u;

// Lending memory moves the whole picture in at once, including pixels set before the lend. After
// that, every draw lands straight in the caller's block.
TEST(CanvasDrawInto, TheLentMemoryTakesThePictureAndLaterDraws) {
  Canvas canvas(3, 2);
  canvas.SetPixel(1, 0, 0xFF102030u);
  std::vector<std::uint32_t> lent(6, kUntouched);
  canvas.DrawInto(lent.data());
  EXPECT_EQ(canvas.Pixels(), lent.data());
  EXPECT_EQ(lent, (std::vector<std::uint32_t>{kBlack, 0xFF102030u, kBlack, kBlack, kBlack, kBlack}));

  // Pixels are row-major, so (2, 1) on a canvas 3 wide is word 1 * 3 + 2 = 5 of the lent block,
  // reached with no further copy.
  canvas.SetPixel(2, 1, 0xFFABCDEFu);
  EXPECT_EQ(lent[5], 0xFFABCDEFu);
  canvas.SetClearColor(1, 2, 3);
  canvas.Clear();
  EXPECT_EQ(lent, std::vector<std::uint32_t>(6, 0xFF010203u));
}

TEST(CanvasDrawInto, GivingTheMemoryBackKeepsThePictureAndLeavesTheMemoryAlone) {
  Canvas canvas(2, 2);
  std::vector<std::uint32_t> lent(4, kUntouched);
  canvas.DrawInto(lent.data());
  canvas.SetPixel(0, 1, 0xFF0000FFu);
  // Null hands the memory back: the canvas keeps the picture in storage of its own, and later
  // draws never reach the block.
  canvas.DrawInto(nullptr);
  EXPECT_NE(canvas.Pixels(), lent.data());
  EXPECT_EQ(canvas.PixelAt(0, 1), 0xFF0000FFu);
  EXPECT_EQ(canvas.PixelAt(1, 1), kBlack);

  std::fill(lent.begin(), lent.end(), kUntouched);
  canvas.SetClearColor(9, 9, 9);
  canvas.Clear();
  EXPECT_EQ(lent, std::vector<std::uint32_t>(4, kUntouched));
  EXPECT_EQ(canvas.PixelAt(1, 0), 0xFF090909u);
}

TEST(CanvasDrawInto, ACopyOwnsItsPictureAndAResizeGivesTheMemoryBack) {
  Canvas canvas(2, 1);
  std::vector<std::uint32_t> lent(2, kUntouched);
  canvas.DrawInto(lent.data());
  canvas.SetPixel(1, 0, 0xFF445566u);

  Canvas copy = canvas;
  EXPECT_NE(copy.Pixels(), lent.data());
  EXPECT_EQ(copy.PixelAt(1, 0), 0xFF445566u);
  copy.SetPixel(0, 0, 0xFF777777u);
  EXPECT_EQ(lent[0], kBlack);

  Canvas assigned;
  assigned = canvas;
  EXPECT_NE(assigned.Pixels(), lent.data());
  EXPECT_EQ(assigned.PixelAt(1, 0), 0xFF445566u);

  // Resizing detaches the canvas from lent memory even at the same 2x1 size, so the draw after it
  // leaves the block as it was.
  canvas.Resize(2, 1);
  canvas.SetPixel(0, 0, 0xFF888888u);
  EXPECT_EQ(lent, (std::vector<std::uint32_t>{kBlack, 0xFF445566u}));
}

// A display that lends the memory it shows from, a fresh block at every
// opening (the old one gone), and notes where every frame was composed.
class LendingBackend final : public Backend {
 public:
  // Logs whether the platform's canvas still points into the block about to be replaced. It then
  // gives the display new memory of width * height kUntouched words, 12 for a 4x3 mode.
  bool OpenDisplay(const DisplayMode& mode, std::string&) override {
    canvas_in_old_memory_at_open.push_back(platform != nullptr && !memory.empty() &&
                                           platform->canvas().Pixels() == memory.data());
    memory.assign(static_cast<std::size_t>(mode.width) * mode.height, kUntouched);
    return true;
  }
  // Logs whether each frame was composed in place and what its first word was. With no memory yet
  // it logs 0 without reading the canvas.
  void Present(const Canvas& canvas) override {
    composed_in_memory.push_back(canvas.Pixels() == memory.data());
    first_word_shown.push_back(memory.empty() ? 0 : canvas.Pixels()[0]);
  }
  // Returning null is how the display takes its memory back; tests clear lend to get it.
  std::uint32_t* FrameStorage() override { return lend ? memory.data() : nullptr; }
  void HideMousePointer() override {}
  void PumpEvents(Keyboard&) override {}
  void WaitForInput(std::int64_t) override {}
  std::int64_t NowMicros() override { return now_us += 1000; }
  void SleepUntilMicros(std::int64_t deadline) override {
    if (deadline > now_us) now_us = deadline;
  }
  bool StartAudio(Mixer&, int&) override { return false; }
  void StopAudio() override {}
  void LockAudio() override {}
  void UnlockAudio() override {}

  // Set by each test once its Platform exists, so OpenDisplay can inspect that platform's canvas;
  // null until then.
  Platform* platform = nullptr;
  bool lend = true;
  std::vector<std::uint32_t> memory;
  std::vector<bool> composed_in_memory;
  std::vector<std::uint32_t> first_word_shown;
  std::vector<bool> canvas_in_old_memory_at_open;
  std::int64_t now_us = 5'000'000;
};

// Opening already lends the memory: the opening's black and each clear land in it before any
// ShowFrame, and both shown frames are composed there.
TEST(PlatformFrameStorage, FramesAreComposedInTheLentMemoryFromTheFirstOn) {
  LendingBackend backend;
  Platform p(backend);
  backend.platform = &p;
  p.OpenDisplay(4, 3, 0, 60);
  // The opening's black is in the display's memory before anything is drawn.
  EXPECT_EQ(backend.memory, std::vector<std::uint32_t>(12, kBlack));
  p.SetClearColor(0, 0, 200);
  p.ClearScreen();
  EXPECT_EQ(backend.memory, std::vector<std::uint32_t>(12, 0xFF0000C8u));
  p.ShowFrame();
  p.SetClearColor(0, 90, 0);
  p.ClearScreen();
  p.ShowFrame();
  EXPECT_EQ(backend.composed_in_memory, (std::vector<bool>{true, true}));
  // Blue 200 is 0xC8 and green 90 is 0x5A in the first words shown.
  EXPECT_EQ(backend.first_word_shown, (std::vector<std::uint32_t>{0xFF0000C8u, 0xFF005A00u}));
}

TEST(PlatformFrameStorage, AReopenedDisplayNeverFindsTheCanvasInItsOldMemory) {
  LendingBackend backend;
  Platform p(backend);
  backend.platform = &p;
  p.OpenDisplay(4, 3, 0, 60);
  p.ShowFrame();
  ASSERT_EQ(p.canvas().Pixels(), backend.memory.data());
  p.OpenDisplay(2, 2, 32, 60);
  // Both entries are false. The first open finds no memory yet, and the second finds the canvas
  // already off the 4x3 block.
  EXPECT_EQ(backend.canvas_in_old_memory_at_open, (std::vector<bool>{false, false}));
  EXPECT_EQ(p.canvas().Pixels(), backend.memory.data());
  EXPECT_EQ(backend.memory, std::vector<std::uint32_t>(4, kBlack));
}

// The frame shown after memory is withdrawn is still composed in it. After that, the canvas keeps
// the picture to itself and later clears stay out of the memory.
TEST(PlatformFrameStorage, MemoryTakenBackAfterAShowLeavesThePictureWithTheCanvas) {
  LendingBackend backend;
  Platform p(backend);
  backend.platform = &p;
  p.OpenDisplay(2, 2, 0, 60);
  p.SetClearColor(10, 20, 30);
  p.ClearScreen();
  backend.lend = false;
  p.ShowFrame();
  EXPECT_NE(p.canvas().Pixels(), backend.memory.data());
  // A game that never clears draws on what it showed last.
  EXPECT_EQ(p.canvas().PixelAt(1, 1), 0xFF0A141Eu);
  std::fill(backend.memory.begin(), backend.memory.end(), kUntouched);
  p.SetClearColor(1, 1, 1);
  p.ClearScreen();
  EXPECT_EQ(backend.memory, std::vector<std::uint32_t>(4, kUntouched));
  p.ShowFrame();
  EXPECT_EQ(backend.composed_in_memory, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace platform

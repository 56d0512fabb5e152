// Inputs the fuzzers found to break a loader, kept so they stay fixed.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/image.h"

namespace {

platform::Image BlankSheet(int width, int height) {
  platform::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
  platform::FinishFrame(frame);
  platform::Image image;
  image.width = width;
  image.height = height;
  image.frames.push_back(std::move(frame));
  return image;
}

// first + count once overflowed an int while building the error message.
TEST(LoaderRegression, CellsPastIntMaxAreRefusedWithTheTrueCount) {
  struct Case {
    int first;
    int count;
    const char* needs;
  };
  const Case cases[] = {
      {INT_MAX, 1, "needs 2147483648"},
      {INT_MAX, INT_MAX, "needs 4294967294"},
      {INT_MAX - 1, 200, "needs 2147483846"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
    const platform::ImageLoadResult cut = platform::CutFrames(BlankSheet(16, 8), 9, 9, c.first, c.count, "grid.png");
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.image.frames.empty());
    EXPECT_NE(cut.error.find(c.needs), std::string::npos) << cut.error;
    EXPECT_EQ(cut.error.rfind("grid.png: ", 0), 0u) << cut.error;
  }
}

}  // namespace

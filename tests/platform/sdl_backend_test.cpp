// The SDL backend where no window can be opened: its one-line error says
// what to look at.

#include "platform/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct NoDisplayCase {
  const char* name;
  const char* display;  // nullptr: unset
  bool hints_at_setting_display;
};

TEST(SdlBackend, NoDisplayErrorAsksAboutDisplayOnlyWhenItIsUnset) {
  const NoDisplayCase cases[] = {
      {"unset", nullptr, true},
      {"empty", "", true},
      {"set but unreachable", ":9731", false},
  };
  for (const NoDisplayCase& c : cases) {
    // Without an asked-for driver SDL falls back to one that draws off
    // screen, which the backend refuses.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (c.display == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", c.display, 1);
    }
    std::string error;
    {
      platform::SdlBackend backend;
      EXPECT_FALSE(backend.OpenDisplay(platform::DisplayMode{64, 48, 0, 60}, error)) << c.name;
    }
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(error.find("(is DISPLAY set?)") != std::string::npos, c.hints_at_setting_display)
        << c.name << ": " << error;
    if (!c.hints_at_setting_display) {
      EXPECT_NE(error.find(c.display), std::string::npos) << c.name << ": " << error;
    }
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace

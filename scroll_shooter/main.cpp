// The scrolling shooter: a 640x480 playfield over a scrolling background, a
// ship with volleys of shots, enemies that enter from the top and the sides.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "game.h"
#include "platform/sdl_backend.h"

namespace {

// The assets live in data/ beside the program, wherever it is started from.
void EnterProgramDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) std::filesystem::current_path(self.parent_path(), error);
}

}  // namespace

int main() {
  EnterProgramDirectory();
  try {
    platform::SdlBackend backend;
    platform::Platform platform(backend);
    scroll::Game game(platform);
    return scroll::RunMainProgram(game);
  } catch (const platform::StartupError& error) {
    std::cerr << "scroll_shooter: " << error.message << "\n";
    return 1;
  }
}

// The arena shooter: an 800x600 window, a ship that turns and throttles,
// self-aiming shots and homing enemies.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "game.h"
#include "platform/sdl_backend.h"

namespace {

// The sprites live in gfx/ beside the program, wherever it is started from.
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
    arena::Game game(platform);
    return arena::RunMainProgram(game);
  } catch (const platform::StartupError& error) {
    std::cerr << "arena_shooter: " << error.message << "\n";
    return 1;
  }
}

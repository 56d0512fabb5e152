/*
 * Runs a game over an SDL window: the working directory moves to the executable's folder first,
 * and a StartupError thrown during the run becomes one message line and status 1.
 */
#include "sdl_main.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "sdl_backend.h"

namespace platform {

namespace {

void EnterProgramDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // A failure to read the link or change directory leaves the working directory as it was.
  if (!error) std::filesystem::current_path(self.parent_path(), error);
}

}  // namespace

int RunInSdlWindow(const char* program_name, const std::function<int(Platform&)>& run_game) {
  EnterProgramDirectory();
  try {
    SdlBackend backend;
    Platform platform(backend);
    return run_game(platform);
  } catch (const StartupError& error) {
    std::cerr << program_name << ": " << error.message << "\n";
    return 1;
  }
}

}  // namespace platform

#pragma once
// What both games' main() does around the game itself.

#include <functional>

#include "platform.h"

namespace platform {

// Makes the program's own directory the working directory (the assets live
// beside it), runs the game on a platform over a real SDL window, and turns
// a StartupError into one line on stderr, "<program>: <message>", and exit
// status 1. Gives the exit status.
int RunInSdlWindow(const char* program_name, const std::function<int(Platform&)>& run_game);

}  // namespace platform

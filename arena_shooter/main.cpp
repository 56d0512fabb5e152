// The arena shooter: an 800x600 window, a ship that turns and throttles,
// self-aiming shots and homing enemies.

#include "game.h"
#include "platform/sdl_main.h"

int main() {
  return platform::RunInSdlWindow("arena_shooter", [](platform::Platform& platform) {
    arena::Game game(platform);
    return arena::RunMainProgram(game);
  });
}

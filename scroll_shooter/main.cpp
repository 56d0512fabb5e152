// The scrolling shooter: a 640x480 playfield over a scrolling background, a
// ship with volleys of shots, enemies that enter from the top and the sides.

#include "game.h"
#include "platform/sdl_main.h"

int main() {
  return platform::RunInSdlWindow("scroll_shooter", [](platform::Platform& platform) {
    scroll::Game game(platform);
    return scroll::RunMainProgram(game);
  });
}

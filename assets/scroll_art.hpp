#pragma once

#include "canvas.hpp"

namespace assets {

// 640x2880: the scrolling background, the play overlay and the title picture,
// one 640x960 frame under the other.
Canvas draw_scroll_background();

// 512x256: 32 cells of 64x64, each sprite at its cell's top-left corner.
Canvas draw_scroll_sprites();

}  // namespace assets

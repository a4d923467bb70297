// The display layer on SDL2: windows, presents, events, mouse and cursor.
#pragma once

#include <memory>

#include "gfx/display.h"

namespace kaleidra {

// The program's display layer. It starts only on a video driver that shows windows to a person:
// where SDL would fall back to its off-screen or dummy drivers, init() fails, as for any display
// that cannot be opened.
std::unique_ptr<Display> make_sdl_display();

// For tests of the layer itself: the same, also on SDL's dummy and offscreen drivers.
std::unique_ptr<Display> make_headless_sdl_display();

}  // namespace kaleidra

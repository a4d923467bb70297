// The display layer on SDL2: windows, presents, events, mouse and cursor.
#pragma once

#include <memory>

#include "gfx/display.h"

namespace kaleidra {

std::unique_ptr<Display> make_sdl_display();

}  // namespace kaleidra

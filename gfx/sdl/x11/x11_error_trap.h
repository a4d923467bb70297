// The X error trap for code with an X connection of its own rather than an SDL window: one
// handler and one count for the whole display layer (see XErrorTrap in sdl_native.h).
#pragma once

#include <X11/Xlib.h>

#include "gfx/sdl/sdl_native.h"

namespace kaleidra {

// Whether an error came since `trap` was set, once the server has answered everything
// `connection` sent.
bool caught(XErrorTrap& trap, ::Display* connection);

}  // namespace kaleidra

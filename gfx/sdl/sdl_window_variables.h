// Reading the two environment variables the display layer honours itself, since SDL2 ignores
// both: "SDL_VIDEO_WINDOW_POS" (where a window's top-left corner goes) and "SDL_WINDOWID" (the
// native window a windowed display draws into). Both are parsed strictly: anything that is not
// exactly the expected decimal form counts as absent, never as a partial number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry.h"

namespace kaleidra {

// "x,y" with optional '-' signs, decimal digits only, each within int range.
std::optional<PointI> parse_window_pos(std::string_view text);

// A native window handle: decimal digits only, non-zero, within the range of a pointer.
std::optional<std::uintptr_t> parse_window_id(std::string_view text);

}  // namespace kaleidra

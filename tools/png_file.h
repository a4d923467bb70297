// Writes a surface as an 8-bit RGB PNG file (the screen has no alpha worth keeping).
#pragma once

#include <string>

#include "gfx/surface.h"

namespace kaleidra {

// False when the file cannot be written.
bool write_png(const Surface& surface, const std::string& path);

}  // namespace kaleidra

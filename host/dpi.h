// Makes the process DPI-aware before the first display opens, so a display's size is its real
// pixels. Windows only; elsewhere it does nothing.
#pragma once

namespace kaleidra {

void make_dpi_aware();

}  // namespace kaleidra

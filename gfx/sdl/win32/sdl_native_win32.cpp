// The window-system calls beside SDL on Windows: only the pointer. Windows has no X errors to
// trap, and SDL's own full-screen-desktop mode is used there.
#if defined(_WIN32)

#include "gfx/sdl/sdl_native.h"

#include <windows.h>

namespace kaleidra {

NativePointer::~NativePointer() { close(); }

void NativePointer::close() {
  connection_ = nullptr;
  connect_failed_ = false;
}

std::optional<PointI> NativePointer::query() {
  POINT p;
  if (!GetCursorPos(&p)) return std::nullopt;
  return PointI{static_cast<int>(p.x), static_cast<int>(p.y)};
}

bool can_request_wm_fullscreen() { return false; }

bool request_wm_fullscreen(SDL_Window* /*window*/) { return false; }

XErrorTrap::XErrorTrap() = default;
XErrorTrap::~XErrorTrap() = default;
bool XErrorTrap::caught(SDL_Window* /*window*/) { return false; }

}  // namespace kaleidra

#endif  // _WIN32

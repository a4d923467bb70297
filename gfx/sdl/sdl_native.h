// The few window-system calls the display layer makes itself, beside SDL: the pointer, the
// full-screen mark and the X error trap. One declaration, an implementation per platform
// (x11/sdl_native_x11.cpp, win32/sdl_native_win32.cpp), so that no X11 or Win32 header reaches
// the rest of the program.
#pragma once

#include <optional>

#include "core/geometry.h"

struct SDL_Window;

namespace kaleidra {

// The pointer position straight from the window system. SDL's own idea of it lags: right after
// a window opens it is wrong until the window has focus, and its global state stays stale after
// absolute moves by other clients. The run takes its exit reference from this, so it must be
// right at once.
class NativePointer {
 public:
  NativePointer() = default;
  NativePointer(const NativePointer&) = delete;
  NativePointer& operator=(const NativePointer&) = delete;
  ~NativePointer();

  // Desktop pixels; nullopt when the window system cannot be asked (no connection, or a
  // platform without such a call). The X11 connection is opened on first use.
  std::optional<PointI> query();
  // Drops the connection, if any.
  void close();

 private:
  void* connection_ = nullptr;  // X11 Display*, kept opaque so no X11 header leaks out
  bool connect_failed_ = false;
};

// Whether this build can mark a window full screen for the window manager itself (X11).
bool can_request_wm_fullscreen();

// Marks a window that is not mapped yet as full screen for the window manager (EWMH
// _NET_WM_STATE_FULLSCREEN, read when the window is mapped). SDL's own full-screen switch does
// the same but then waits 100 ms for the window manager to answer, on entering and again on
// leaving, even when there is no window manager: that delay would sit between a mouse move and
// the end of the run. False when the window is not an X11 one.
bool request_wm_fullscreen(SDL_Window* window);

// While one lives, an X protocol error ends nothing (Xlib's default handler ends the process):
// a GL driver that can't serve makes them while SDL sets GL up, and SDL's own trap covers its
// context creation only, not its first look at the GLX extensions. One at a time, on the run's
// thread; a trap set inside another leaves the outer one's count whole. The display layer's
// code with an X connection of its own asks through x11/x11_error_trap.h. Does nothing where
// there is no X11.
class XErrorTrap {
 public:
  XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  ~XErrorTrap();
  // Whether an error came since the trap was set, once the server has answered everything
  // `window`'s connection sent (without a window, what has arrived so far).
  bool caught(SDL_Window* window);

 private:
  void* previous_ = nullptr;  // the X error handler before this one
  unsigned long errors_before_ = 0;
};

}  // namespace kaleidra

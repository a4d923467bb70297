// The window-system calls beside SDL on X11 (and their "cannot ask" answers on builds with
// neither X11 nor Win32).
#if !defined(_WIN32)

#include "gfx/sdl/sdl_native.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(KALEIDRA_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "gfx/sdl/x11/x11_error_trap.h"
#endif

namespace kaleidra {

NativePointer::~NativePointer() { close(); }

void NativePointer::close() {
#if defined(KALEIDRA_HAVE_X11)
  if (connection_ != nullptr) XCloseDisplay(static_cast<::Display*>(connection_));
#endif
  connection_ = nullptr;
  connect_failed_ = false;
}

std::optional<PointI> NativePointer::query() {
#if defined(KALEIDRA_HAVE_X11)
  if (connection_ == nullptr) {
    // One attempt only: a server that refused once is not asked again on every motion event.
    if (connect_failed_) return std::nullopt;
    connection_ = XOpenDisplay(nullptr);
    if (connection_ == nullptr) {
      connect_failed_ = true;
      return std::nullopt;
    }
  }
  auto* display = static_cast<::Display*>(connection_);
  Window root_return = 0;
  Window child_return = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  // A False result only means the pointer is on another X screen; the root coordinates are
  // still those of the screen it is on, which is what a desktop position is.
  XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x, &root_y, &win_x, &win_y,
                &mask);
  return PointI{root_x, root_y};
#else
  return std::nullopt;
#endif
}

bool can_request_wm_fullscreen() {
#if defined(KALEIDRA_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  return true;
#else
  return false;
#endif
}

bool request_wm_fullscreen(SDL_Window* window) {
#if defined(KALEIDRA_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&fullscreen),
                  1);
  XFlush(display);
  return true;
#else
  (void)window;
  return false;
#endif
}

#if defined(KALEIDRA_HAVE_X11)
namespace {
// Xlib's handler is process-wide and takes no user data. Each trap remembers the count it
// started from, so a trap set inside another leaves the outer one's errors counted.
unsigned long x_errors_caught = 0;
int count_x_error(::Display* /*display*/, XErrorEvent* /*event*/) {
  ++x_errors_caught;
  return 0;
}
}  // namespace

XErrorTrap::XErrorTrap() : errors_before_(x_errors_caught) {
  previous_ = reinterpret_cast<void*>(XSetErrorHandler(&count_x_error));
}

XErrorTrap::~XErrorTrap() { XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_)); }

bool XErrorTrap::caught(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XSync(info.info.x11.display, False);
  }
#else
  (void)window;
#endif
  return x_errors_caught != errors_before_;
}

bool caught(XErrorTrap& trap, ::Display* connection) {
  if (connection != nullptr) XSync(connection, False);
  return trap.caught(nullptr);
}
#else
XErrorTrap::XErrorTrap() = default;
XErrorTrap::~XErrorTrap() = default;
bool XErrorTrap::caught(SDL_Window* /*window*/) { return false; }
#endif

}  // namespace kaleidra

#endif  // !_WIN32

// The display gone, on X11: Xlib's handler for a broken connection. Xlib calls it from inside the
// call that found the connection broken, for any connection of the process, and ends the process
// itself if the handler returns, so this one never returns.
#include "gfx/sdl/sdl_display_lost.h"

#if !defined(_WIN32)

#include <cstdio>
#include <cstdlib>

#if defined(KALEIDRA_HAVE_X11)
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace kaleidra {

#if defined(KALEIDRA_HAVE_X11)
namespace {

void (*g_last_words)() = nullptr;
pid_t g_process = 0;

int end_quietly(::Display* /*display*/) {
  // One way out, even if the last words meet a second broken connection. A child the process
  // forked (the GL probe) inherits the handler but has no run to speak of.
  static bool ending = false;
  if (!ending && getpid() == g_process) {
    ending = true;
    if (g_last_words != nullptr) g_last_words();
  }
  std::fflush(stderr);
  std::_Exit(DISPLAY_LOST_STATUS);
}

}  // namespace

void end_quietly_when_display_lost(void (*last_words)()) {
  g_last_words = last_words;
  g_process = getpid();
  XSetIOErrorHandler(end_quietly);
}
#else
void end_quietly_when_display_lost(void (*)()) {}
#endif

}  // namespace kaleidra

#endif  // !_WIN32

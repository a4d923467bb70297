// What happens when the window system goes away under a running program: the X server killed,
// or the program's connection closed from outside (`xdotool windowkill`). Xlib's own answer is a
// message on the standard error stream ("X connection to :N broken ...") and status 1, from
// inside whatever call noticed it. A screensaver ends quietly instead, as it does when its
// display fails at start.
#pragma once

namespace kaleidra {

// The status the process ends with when its display goes away.
inline constexpr int DISPLAY_LOST_STATUS = 0;

// From now on, a connection to the window system that breaks, on any of the process's
// connections, ends the process at once with DISPLAY_LOST_STATUS: `last_words` is called first
// (nullptr: nothing), and nothing else is printed. Nothing is given back to a server that is
// gone, so no destructor runs. `last_words` must not touch the window system. Does nothing
// where there is no X11 (on Windows the system ends a session's programs itself).
#if defined(_WIN32)
inline void end_quietly_when_display_lost(void (*)()) {}
#else
void end_quietly_when_display_lost(void (*last_words)());
#endif

}  // namespace kaleidra

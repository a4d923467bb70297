// xscreensaver is an X11 host: on Windows no variable hands the run a window.
#include "host/xscreensaver.h"

namespace kaleidra {

std::unique_ptr<XScreensaverWindow> make_xscreensaver_window() { return nullptr; }

}  // namespace kaleidra

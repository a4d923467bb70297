// NativeVisibility on X11 (and the answer "unknown" on builds with neither X11 nor Win32).
#if !defined(_WIN32)

#include "gfx/sdl/sdl_visibility.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(KALEIDRA_HAVE_X11_VISIBILITY) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <poll.h>

#include <algorithm>

#include "gfx/sdl/x11/x11_error_trap.h"
#define KALEIDRA_X11_VISIBILITY 1
#endif

namespace kaleidra {

#if KALEIDRA_X11_VISIBILITY
namespace {

// Whether the server has DPMS and the monitor can use it: asked once, a round trip each.
bool has_dpms(::Display* display) {
  int event_base = 0, error_base = 0;
  return DPMSQueryExtension(display, &event_base, &error_base) && DPMSCapable(display);
}

DpmsAnswer ask_dpms(::Display* display, bool extension) {
  DpmsAnswer answer;
  answer.extension = extension;
  if (!answer.extension) return answer;
  CARD16 level = 0;
  BOOL enabled = False;
  answer.query_ok = DPMSInfo(display, &level, &enabled) != 0;
  answer.enabled = enabled != 0;
  switch (level) {
    case DPMSModeOn: answer.level = DpmsLevel::on; break;
    case DPMSModeStandby: answer.level = DpmsLevel::standby; break;
    case DPMSModeSuspend: answer.level = DpmsLevel::suspend; break;
    case DPMSModeOff: answer.level = DpmsLevel::off; break;
    default: answer.level = DpmsLevel::other; break;
  }
  return answer;
}

SaverAnswer ask_saver(::Display* display, XScreenSaverInfo* info) {
  SaverAnswer answer;
  int event_base = 0, error_base = 0;
  answer.extension = info != nullptr && XScreenSaverQueryExtension(display, &event_base, &error_base);
  if (!answer.extension) return answer;
  answer.query_ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
  switch (info->state) {
    case ScreenSaverOff: answer.state = SaverState::off; break;
    case ScreenSaverOn: answer.state = SaverState::on; break;
    case ScreenSaverDisabled: answer.state = SaverState::disabled; break;
    default: answer.state = SaverState::other; break;
  }
  switch (info->kind) {
    case ScreenSaverBlanked: answer.kind = SaverKind::blanked; break;
    case ScreenSaverInternal: answer.kind = SaverKind::internal; break;
    case ScreenSaverExternal: answer.kind = SaverKind::external; break;
    default: answer.kind = SaverKind::other; break;
  }
  return answer;
}

}  // namespace
#endif

NativeVisibility::~NativeVisibility() { close(); }

void NativeVisibility::watch(SDL_Window* window) {
#if KALEIDRA_X11_VISIBILITY
  close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // A connection of its own: the window's visibility events then come here and never into
  // SDL's queue, and an error on this one cannot be mistaken for one of SDL's.
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  connection_ = display;
  window_ = info.info.x11.window;
  saver_info_ = XScreenSaverAllocInfo();
  dpms_ = has_dpms(display);
  // The saver's changes come as events, so the question needs a round trip to the server only
  // after one came (DPMS has no events: with it, every question asks).
  int saver_error_base = 0;
  saver_events_ = saver_info_ != nullptr && XScreenSaverQueryExtension(display, &saver_event_base_, &saver_error_base);
  // Event masks are kept per client, so selecting here leaves SDL's own selection alone. A
  // window already gone is an error, caught here rather than by Xlib's default handler, which
  // ends the process.
  XSync(display, False);
  {
    XErrorTrap trap;
    XSelectInput(display, window_, VisibilityChangeMask);
    if (caught(trap, display)) window_ = 0;
  }
  if (saver_events_) {
    XErrorTrap trap;
    XScreenSaverSelectInput(display, DefaultRootWindow(display), ScreenSaverNotifyMask);
    if (caught(trap, display)) saver_events_ = false;
  }
#else
  (void)window;
#endif
}

Visibility NativeVisibility::query(bool fresh) {
#if KALEIDRA_X11_VISIBILITY
  auto* display = static_cast<::Display*>(connection_);
  if (display == nullptr) return Visibility::unknown;
  // Only the window's visibility and the saver's changes were selected: the last visibility
  // event tells the window's state now, and a saver event means its state must be asked again.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == VisibilityNotify && event.xvisibility.window == window_)
      fully_obscured_ = event.xvisibility.state == VisibilityFullyObscured;
    if (saver_events_ && event.type == saver_event_base_ + ScreenSaverNotify) saver_changed_ = true;
  }
  if (!saver_events_ || saver_changed_ || fresh || !saver_answer_) {
    saver_changed_ = false;
    saver_answer_ = visibility_of(ask_saver(display, static_cast<XScreenSaverInfo*>(saver_info_)));
  }
  const Visibility power = combine(visibility_of(ask_dpms(display, dpms_)), *saver_answer_);
  return combine(power, visibility_of(WindowAnswer{false, false, fully_obscured_}));
#else
  return Visibility::unknown;
#endif
}

NativeVisibility::Wake NativeVisibility::wait(SDL_Window* window, int ms, SDL_Event& event) {
#if KALEIDRA_X11_VISIBILITY
  auto* own = static_cast<::Display*>(connection_);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (own == nullptr || window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return SDL_WaitEventTimeout(&event, ms) != 0 ? Wake::event : Wake::timeout;
  ::Display* sdl = info.info.x11.display;
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(ms, 0));
  for (;;) {
    // What the connections already read sits in Xlib's queues, where poll() can't see it: SDL's
    // is emptied into SDL's queue first, this one's counted.
    if (SDL_PollEvent(&event) != 0) return Wake::event;
    if (XEventsQueued(own, QueuedAfterFlush) > 0) return Wake::news;
    XFlush(sdl);
    const Uint64 now = SDL_GetTicks64();
    if (now >= end) return Wake::timeout;
    pollfd fds[2] = {{ConnectionNumber(sdl), POLLIN, 0}, {ConnectionNumber(own), POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(end - now));
    // A signal (xscreensaver ends its hacks with SIGTERM) ends the wait too: the caller looks at
    // what it set.
    if (ready <= 0) return Wake::timeout;
    if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return Wake::news;
    // SDL's connection: what came may be nothing SDL reports (the loop pumps it and waits on).
  }
#else
  (void)window;
  return SDL_WaitEventTimeout(&event, ms) != 0 ? Wake::event : Wake::timeout;
#endif
}

void NativeVisibility::close() {
#if KALEIDRA_X11_VISIBILITY
  if (saver_info_ != nullptr) XFree(saver_info_);
  if (connection_ != nullptr) XCloseDisplay(static_cast<::Display*>(connection_));
#endif
  saver_info_ = nullptr;
  connection_ = nullptr;
  window_ = 0;
  dpms_ = false;
  saver_events_ = false;
  saver_changed_ = false;
  saver_answer_.reset();
  fully_obscured_.reset();
}

}  // namespace kaleidra

#endif  // !_WIN32

// The window system's own word on whether a window's picture can be seen, beside SDL, which
// knows only whether the window is shown: on X11 the DPMS power level, the server's own screen
// saver and VisibilityNotify; on Windows the console display's power state. One class, an
// implementation per platform (x11/sdl_visibility_x11.cpp, win32/sdl_visibility_win32.cpp), so that no
// X11 or Win32 header reaches the rest of the program.
#pragma once

#include <optional>

#include "gfx/visibility.h"

struct SDL_Window;
union SDL_Event;

namespace kaleidra {

class NativeVisibility {
 public:
  NativeVisibility() = default;
  NativeVisibility(const NativeVisibility&) = delete;
  NativeVisibility& operator=(const NativeVisibility&) = delete;
  ~NativeVisibility();

  // Starts following `window` (an X11 window or a Win32 one). Nothing happens on a window of
  // another kind, or when the window system refuses: query() then answers unknown.
  void watch(SDL_Window* window);
  // The platform's answers, each mapped by gfx/visibility.h and combined. On X11 a round trip
  // to the server where it has DPMS or the saver has changed since the last question, else
  // what the events said; on Windows it reads what the last notification said.
  // `fresh`: something happened to the window since the last question (exposed, shown): on X11
  // the saver's state is asked again even without a notify event, which may come after the
  // window's events.
  Visibility query(bool fresh = false);
  // Stops following the window and drops what watch() made. Before the window is destroyed.
  void close();

  // What ended wait(): an SDL event (taken off SDL's queue), news on this connection (the
  // saver's state changed, the window's visibility: query() has something to read), or the time.
  enum class Wake { event, news, timeout };
  // Sleeps until SDL has an event, this connection has news, or `ms` milliseconds pass, in one
  // wakeup: on X11 a poll on SDL's connection and this one together, which a signal also ends;
  // elsewhere, and before watch(), SDL_WaitEventTimeout.
  Wake wait(SDL_Window* window, int ms, SDL_Event& event);

 private:
  // X11: its own connection (so that nothing here disturbs SDL's), the window, the saver info.
  // Win32: the window (in connection_), its power notification, the procedure it replaced.
  void* connection_ = nullptr;
  unsigned long window_ = 0;
  void* saver_info_ = nullptr;
#if defined(_WIN32)
  void* notification_ = nullptr;
  void* previous_procedure_ = nullptr;
#endif
  bool dpms_ = false;
  // X11: the saver's state follows its events; asked again only after one.
  bool saver_events_ = false;
  int saver_event_base_ = 0;
  bool saver_changed_ = false;
  std::optional<Visibility> saver_answer_;
  std::optional<bool> fully_obscured_;
  std::optional<unsigned long> display_state_;

#if defined(_WIN32)
  friend struct Win32VisibilityProcedure;
#endif
};

}  // namespace kaleidra

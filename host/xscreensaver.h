// Hosting under xscreensaver. xscreensaver starts its hack with "--root" (or, for its settings
// preview, "--window-id 0x..."), both of which start the full-screen run, and names the window
// the hack must draw into in XSCREENSAVER_WINDOW. A hack that opens a window of its own shows
// nothing there. So when that variable names a window, the run is given a display that draws
// into it: the view metrics come from its size, there are no further displays (xscreensaver
// runs one hack per monitor), the cursor and the environment are the host's and left alone, and
// the run ends at the end of the frame in which the window goes or SIGTERM (how xscreensaver
// ends its hacks) arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/geometry.h"
#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra {

inline constexpr const char* XSCREENSAVER_WINDOW_VARIABLE = "XSCREENSAVER_WINDOW";

// The window id as xscreensaver writes it: "0x" (or "0X") and hexadecimal digits, or decimal
// digits, and nothing else: no sign, no blanks, no suffix. The id must name a window: not 0,
// and within the 32 bits an X resource id has on the wire.
std::optional<std::uint64_t> parse_xscreensaver_window(std::string_view text);

// The window xscreensaver hands over, as the run needs it. X11 implementation in
// x11/x11_xscreensaver.cpp; tests use a fake.
class XScreensaverWindow {
 public:
  virtual ~XScreensaverWindow() = default;
  // Its size; nullopt when `handle` names no window.
  virtual std::optional<Size> size(std::uint64_t handle) = 0;
  // The native window the display is to draw into, covering the host's window at `size`;
  // nullopt when the host's window is gone.
  virtual std::optional<std::uint64_t> drawable(std::uint64_t handle, Size size) = 0;
  // True while the host's window exists.
  virtual bool exists(std::uint64_t handle) = 0;
};

// The platform's own: X11 on X11 builds, nullptr where there is no xscreensaver (Windows).
std::unique_ptr<XScreensaverWindow> make_xscreensaver_window();

// SIGTERM, turned into a flag the frame loop reads: the run then ends at the end of its frame
// and gives the display back, instead of dying in the middle of a present. Installed while one
// of these lives; the previous disposition is restored afterwards.
class TerminationSignal {
 public:
  TerminationSignal();
  TerminationSignal(const TerminationSignal&) = delete;
  TerminationSignal& operator=(const TerminationSignal&) = delete;
  ~TerminationSignal();

  static bool requested();

 private:
  void (*previous_)(int) = nullptr;
};

// The full-screen run's display inside the host's window, over the platform display `inner`.
class XScreensaverDisplay final : public ForwardingDisplay {
 public:
  // `stop_requested` is asked once a frame, with the events; true ends the run.
  XScreensaverDisplay(Display& inner, XScreensaverWindow& window, std::uint64_t handle, Size size,
                      std::function<bool()> stop_requested);

  // One display, the host's window: xscreensaver runs a hack of its own on every monitor.
  std::optional<std::vector<Size>> desktop_sizes() override { return std::vector<Size>{size_}; }
  std::optional<Rect> desktop_bounds(int /*index*/) override { return std::nullopt; }
  std::optional<Size> current_mode_size() override { return size_; }
  // The full-screen display is the host's window; no window of our own is opened.
  ScreenHandle open_fullscreen(Size size, bool vsync) override;
  // The window and its name belong to the host.
  void set_caption(ScreenHandle /*screen*/, const std::string& /*text*/) override {}
  // The platform's events, and a close request once the host's window is gone or the host
  // asked the hack to stop.
  void drain_events(std::vector<Event>& out) override;
  // The cursor belongs to the host too: xscreensaver hides it and shows it again itself.
  void set_cursor_visible(bool /*visible*/) override {}

 private:
  XScreensaverWindow& window_;
  std::uint64_t handle_;
  Size size_;
  std::function<bool()> stop_requested_;
};

// Decides, once, before the run starts, whether it runs under xscreensaver, and if so owns
// what that takes. Construct it before the platform is initialised and destroy it after the
// run has shut the platform down.
class XScreensaverSession {
 public:
  XScreensaverSession(Display& inner, Environment& environment,
                      const std::function<std::unique_ptr<XScreensaverWindow>()>& make_window = make_xscreensaver_window);
  XScreensaverSession(const XScreensaverSession&) = delete;
  XScreensaverSession& operator=(const XScreensaverSession&) = delete;
  ~XScreensaverSession();

  // The display for the run when XSCREENSAVER_WINDOW names a window; nullptr otherwise: a
  // value that is no window id, or names no window, is ignored and the run goes as usual.
  Display* display() { return display_.get(); }

 private:
  // Declared in the order they are needed; destroyed the other way round.
  std::unique_ptr<XScreensaverWindow> window_;
  std::unique_ptr<TerminationSignal> termination_;
  std::unique_ptr<XScreensaverDisplay> display_;
};

}  // namespace kaleidra

// The platform seam of the run: displays, input, cursor and events. The SDL2 implementation
// sits behind it in sdl/sdl_display.*; tests use a fake. Screens are owned by the Display and stay
// valid until shutdown().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/gl_proc_loader.h"
#include "gfx/surface.h"
#include "gfx/visibility.h"

namespace kaleidra {

enum class EventType { quit, key_down, mouse_motion, exposed, other };

struct Event {
  EventType type = EventType::other;
};

using ScreenHandle = int;  // index of an opened display; -1 is none

// The context version a GL renderer asks for.
struct GlVersion {
  int major = 0;
  int minor = 0;
  bool core = false;  // a core profile, not a compatibility one
};

// An OpenGL context on the window of one full-screen display, current on the thread that made
// it. It is the display's screen while it lives: the window's software pixels are not made
// until it is gone.
class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual GlProcLoader proc_loader() = 0;
  // The size of the window's framebuffer in pixels now: the window's own, which follows a
  // resize from outside, unlike the view metrics.
  virtual Size drawable_size() = 0;
  // The driver's own GL_RENDERER and GL_VERSION texts; empty when it gives none.
  virtual std::string renderer_name() = 0;
  virtual std::string version() = 0;
  // 1 waits for the display's vertical blank at each swap; false where the platform can't.
  virtual bool set_swap_interval(int interval) = 0;
  // Shows the frame drawn; false when it could not be shown.
  virtual bool swap() = 0;
  // The driver lost the context (a reset, a removed device): nothing drawn on it shows again.
  virtual bool lost() = 0;
};

// Which GL renderer the window system offers, learnt without loading GL into this process (a
// software rasterizer, once loaded, keeps its threads and its memory for the life of the process).
struct GlProbe {
  enum class Outcome {
    unknown,  // not asked, or no answer: only a context made here would tell
    no_gl,    // the window system has no GL that works
    named,    // `renderer_name` is the driver's GL_RENDERER text or its device name
  };
  Outcome outcome = Outcome::unknown;
  std::string renderer_name;
};

class Display {
 public:
  virtual ~Display() = default;

  // Platform init and shut-down: the whole layer on, off.
  virtual bool init() = 0;
  virtual void shutdown() = 0;

  // (width, height) of each display, primary first; nullopt when the query fails.
  virtual std::optional<std::vector<Size>> desktop_sizes() = 0;
  // The desktop rectangle of display `index` where the platform can tell it.
  virtual std::optional<Rect> desktop_bounds(int index) = 0;
  // The primary display's current mode.
  virtual std::optional<Size> current_mode_size() = 0;

  // Opens a full-screen display; vsync is requested for the primary only. A window opened
  // while "SDL_VIDEO_WINDOW_POS" holds "x,y" has its top-left corner there.
  virtual ScreenHandle open_fullscreen(Size size, bool vsync) = 0;
  // Opens a windowed display, inside the window named by "SDL_WINDOWID" when that is set.
  virtual ScreenHandle open_windowed(Size size) = 0;
  // Opens a display inside the existing native window `native_window` (an X window id or an
  // HWND), at that window's size, without touching the environment. -1 where the platform
  // cannot adopt foreign windows.
  virtual ScreenHandle open_in_window(std::uint64_t /*native_window*/) { return -1; }
  // Like open_fullscreen, on a window that can also carry an OpenGL context. -1 where the
  // platform can't make one; open_fullscreen is then what is left.
  virtual ScreenHandle open_fullscreen_gl(Size /*size*/, bool /*vsync*/) { return -1; }
  // A context of at least `version` on a display opened by open_fullscreen_gl, made current;
  // nullptr when none can be had. The display's surface() must not be asked for while it lives.
  virtual std::unique_ptr<GlContext> create_gl_context(ScreenHandle /*screen*/, GlVersion /*version*/) {
    return nullptr;
  }
  virtual void set_caption(ScreenHandle screen, const std::string& text) = 0;
  // Closes one display before shut-down; its handle names nothing afterwards and is not reused.
  virtual void close_screen(ScreenHandle /*screen*/) {}

  // Asks the window system, off to the side, which GL renderer it offers; called before init()
  // so that the answer is worked out while the platform starts. gl_probe() waits for it (a
  // bounded time) and answers unknown when it was never started or the platform cannot tell.
  virtual void start_gl_probe() {}
  virtual GlProbe gl_probe() { return {}; }

  // The pixels of an opened display; nullptr for an unknown handle.
  virtual Surface* surface(ScreenHandle screen) = 0;
  // Fills the whole screen; false when its pixels could not be reached.
  virtual bool clear(ScreenHandle screen, Rgb color) = 0;
  // Shows the screen; with rectangles, only those parts need to reach the display.
  virtual bool present(ScreenHandle screen, std::span<const Rect> changed = {}) = 0;

  // Appends all pending events in arrival order.
  virtual void drain_events(std::vector<Event>& out) = 0;
  // Sleeps until an event is pending (left for drain_events) or `seconds` have passed,
  // whichever comes first, without waking in between. False, at once, where the platform
  // cannot wait on its events: the caller then has to sleep in short steps to stay responsive.
  virtual bool wait_events(double /*seconds*/) { return false; }
  // The pointer in desktop pixels; nullopt when it cannot be read.
  virtual std::optional<PointI> mouse_position() = 0;
  virtual void set_cursor_visible(bool visible) = 0;

  // Whether anybody can see what `screen` shows: the display powered off or blanked, the window
  // hidden. Asks the window system, so callers ask a few times a second, not every frame.
  // unknown where the platform cannot tell (the picture is then drawn).
  virtual Visibility picture_visibility(ScreenHandle /*screen*/) { return Visibility::unknown; }
};

// A Display that hands every call to another one. Wrappers that change a few calls derive from
// it, so a call added to Display later reaches the platform through every wrapper at once.
class ForwardingDisplay : public Display {
 public:
  explicit ForwardingDisplay(Display& inner) : inner_(inner) {}

  bool init() override { return inner_.init(); }
  void shutdown() override { inner_.shutdown(); }
  std::optional<std::vector<Size>> desktop_sizes() override { return inner_.desktop_sizes(); }
  std::optional<Rect> desktop_bounds(int index) override { return inner_.desktop_bounds(index); }
  std::optional<Size> current_mode_size() override { return inner_.current_mode_size(); }
  ScreenHandle open_fullscreen(Size size, bool vsync) override { return inner_.open_fullscreen(size, vsync); }
  ScreenHandle open_windowed(Size size) override { return inner_.open_windowed(size); }
  ScreenHandle open_in_window(std::uint64_t native_window) override { return inner_.open_in_window(native_window); }
  void set_caption(ScreenHandle screen, const std::string& text) override { inner_.set_caption(screen, text); }
  void close_screen(ScreenHandle screen) override { inner_.close_screen(screen); }
  Surface* surface(ScreenHandle screen) override { return inner_.surface(screen); }
  bool clear(ScreenHandle screen, Rgb color) override { return inner_.clear(screen, color); }
  bool present(ScreenHandle screen, std::span<const Rect> changed = {}) override {
    return inner_.present(screen, changed);
  }
  void drain_events(std::vector<Event>& out) override { inner_.drain_events(out); }
  bool wait_events(double seconds) override { return inner_.wait_events(seconds); }
  std::optional<PointI> mouse_position() override { return inner_.mouse_position(); }
  void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
  Visibility picture_visibility(ScreenHandle screen) override { return inner_.picture_visibility(screen); }
  // The GL calls are the one exception: a wrapper exists to change where displays open (a
  // host's window), and a GL window opened past it would escape it. Wrappers that can give GL
  // a window of their own override these. The probe stays unasked for the same reason.
  ScreenHandle open_fullscreen_gl(Size /*size*/, bool /*vsync*/) override { return -1; }
  std::unique_ptr<GlContext> create_gl_context(ScreenHandle /*screen*/, GlVersion /*version*/) override {
    return nullptr;
  }

 protected:
  Display& inner() { return inner_; }

 private:
  Display& inner_;
};

}  // namespace kaleidra

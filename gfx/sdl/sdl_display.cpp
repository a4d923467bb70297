#include "gfx/sdl/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/raster.h"
#include "gfx/sdl/gl_probe.h"
#include "gfx/sdl/sdl_window_variables.h"
#include "gfx/sdl/sdl_gl.h"
#include "gfx/sdl/sdl_native.h"
#include "gfx/sdl/sdl_surface.h"
#include "gfx/sdl/sdl_visibility.h"

namespace kaleidra {

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// SDL's video drivers that show nothing to anybody: a full-screen run on one would go on unseen,
// with no input that could ever end it.
bool is_headless_driver(std::string_view name) {
  return name == "offscreen" || name == "dummy" || name == "evdev";
}

// Whether a Wayland client could connect at all. Without a socket named in full and without a
// runtime directory, libwayland can only fail, and says so on standard error.
bool wayland_reachable() {
  if (env_value("WAYLAND_SOCKET")) return true;
  if (const auto name = env_value("WAYLAND_DISPLAY"); name && name->starts_with('/')) return true;
  const auto runtime = env_value("XDG_RUNTIME_DIR");
  return runtime && runtime->starts_with('/');
}

// The drivers SDL may try, in its own order: all it has that can show a window to a person.
// Empty when SDL_VIDEODRIVER names the driver: that is the user's choice (still subject to the
// check after start-up).
std::string video_driver_list() {
  if (env_value("SDL_VIDEODRIVER")) return {};
  std::string list;
  const int count = SDL_GetNumVideoDrivers();
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (name == nullptr || is_headless_driver(name)) continue;
    if (std::string_view(name) == "wayland" && !wayland_reachable()) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

class SdlDisplay final : public Display {
 public:
  explicit SdlDisplay(bool allow_headless) : allow_headless_(allow_headless) {}
  ~SdlDisplay() override { shutdown(); }

  bool init() override {
    if (started_) return true;
    // Main is ours, not SDL's: without this SDL_Init refuses on platforms where SDL wants to
    // own the entry point.
    SDL_SetMainReady();
    // Window surfaces through SDL's software path: under X11 that presents with MIT-SHM, where
    // the default OpenGL-backed path runs in Mesa's software renderer and costs many times
    // what drawing the frame does (and recreates the X window on the first surface request).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A screensaver must not be what keeps the display awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // With a window on every display, focus moving between them must not minimise any.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // No display to show on is a display that fails to open, not a cue to draw off screen.
    if (!allow_headless_) {
      const std::string drivers = video_driver_list();
      if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!allow_headless_ && (driver == nullptr || is_headless_driver(driver))) {
      SDL_Quit();
      return false;
    }
    started_ = true;
    use_native_pointer_ = uses_native_pointer();
    native_fullscreen_ = can_request_wm_fullscreen() && is_x11_driver();
    return true;
  }

  void shutdown() override {
    if (!started_) return;
    for (auto& w : windows_) {
      // A window adopted from a native handle is only forgotten: SDL leaves it to its owner.
      if (w) {
        w->visibility.close();
        if (w->gl) destroy_sdl_gl_context(*w->gl);
        w->target.detach();
        SDL_DestroyWindow(w->window);
      }
    }
    windows_.clear();
    waited_event_.reset();
    visibility_news_ = false;
    probe_.reset();
    probe_answer_.reset();
    pointer_.close();
    SDL_Quit();
    started_ = false;
  }

  void start_gl_probe() override {
    if (!started_ && !probe_) probe_ = start_gl_probe_process();
  }

  // The answer is had as soon as it is sent; the child process is reaped later, at the first
  // drained events, by when it has long finished unloading its driver.
  GlProbe gl_probe() override {
    if (!probe_) return {};
    if (!probe_answer_) probe_answer_ = probe_->wait();
    return *probe_answer_;
  }

  std::optional<std::vector<Size>> desktop_sizes() override {
    if (!started_) return std::nullopt;
    const int count = SDL_GetNumVideoDisplays();
    if (count < 0) return std::nullopt;
    std::vector<Size> sizes;
    sizes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(i, &mode) != 0) return std::nullopt;
      sizes.push_back(Size{mode.w, mode.h});
    }
    return sizes;
  }

  std::optional<Rect> desktop_bounds(int index) override {
    if (!started_) return std::nullopt;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
    return Rect{r.x, r.y, r.w, r.h};
  }

  std::optional<Size> current_mode_size() override {
    if (!started_) return std::nullopt;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return std::nullopt;
    return Size{mode.w, mode.h};
  }

  ScreenHandle open_fullscreen(Size size, bool vsync) override {
    // Vsync has no meaning for a software window surface; pacing is the frame limiter's job.
    (void)vsync;
    return open_fullscreen_window(size, /*opengl=*/false);
  }

  // The vsync request is the GL context's swap interval, set by whoever makes the context.
  // A driver that reports an X error on the way is not one to draw with: the window goes again
  // and the caller opens a plain one.
  ScreenHandle open_fullscreen_gl(Size size, bool /*vsync*/) override {
    if (!started_) return -1;
    set_gl_window_attributes();
    XErrorTrap trap;
    const ScreenHandle screen = open_fullscreen_window(size, /*opengl=*/true);
    OpenWindow* w = find(screen);
    if (trap.caught(w != nullptr ? w->window : nullptr) && w != nullptr) {
      SDL_DestroyWindow(w->window);
      windows_.pop_back();
      return -1;
    }
    return screen;
  }

  std::unique_ptr<GlContext> create_gl_context(ScreenHandle screen, GlVersion version) override {
    auto* w = find(screen);
    if (w == nullptr || !w->gl || w->target.valid()) return nullptr;
    XErrorTrap trap;
    std::unique_ptr<GlContext> context = make_sdl_gl_context(w->gl, version);
    if (trap.caught(w->window)) return nullptr;
    return context;
  }

  ScreenHandle open_windowed(Size size) override {
    if (!started_) return -1;
    // SDL2 does not read "SDL_WINDOWID" itself: the preview's host window is adopted here.
    if (auto text = env_value("SDL_WINDOWID")) {
      if (auto id = parse_window_id(*text)) {
        SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(*id));
        if (window == nullptr) return -1;
        return adopt(window);
      }
    }
    if (size.width <= 0 || size.height <= 0) return -1;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (auto pos = requested_position()) {
      x = pos->x;
      y = pos->y;
    }
    SDL_Window* window = SDL_CreateWindow("", x, y, size.width, size.height, 0);
    if (window == nullptr) return -1;
    return adopt(window);
  }

  ScreenHandle open_in_window(std::uint64_t native_window) override {
    if (!started_ || native_window == 0 || native_window > UINTPTR_MAX) return -1;
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(native_window)));
    if (window == nullptr) return -1;
    return adopt(window);
  }

  void set_caption(ScreenHandle screen, const std::string& text) override {
    if (auto* w = find(screen)) SDL_SetWindowTitle(w->window, text.c_str());
  }

  void close_screen(ScreenHandle screen) override {
    OpenWindow* w = find(screen);
    if (w == nullptr) return;
    w->visibility.close();
    if (w->gl) destroy_sdl_gl_context(*w->gl);
    w->target.detach();
    SDL_DestroyWindow(w->window);
    windows_[static_cast<std::size_t>(screen)].reset();
  }

  Surface* surface(ScreenHandle screen) override {
    auto* w = find(screen);
    if (w == nullptr || !software_ready(*w)) return nullptr;
    w->target.refresh();
    return w->target.valid() ? &w->target.surface() : nullptr;
  }

  bool clear(ScreenHandle screen, Rgb color) override {
    Surface* s = surface(screen);
    if (s == nullptr) return false;
    fill(*s, color);
    return true;
  }

  bool present(ScreenHandle screen, std::span<const Rect> changed) override {
    auto* w = find(screen);
    if (w == nullptr || !software_ready(*w)) return false;
    return w->target.present(changed);
  }

  void drain_events(std::vector<Event>& out) override {
    if (!started_) return;
    if (probe_answer_) probe_.reset();
    // News on the visibility connection is handed out as a window event: the run asks again.
    if (visibility_news_) {
      out.push_back(Event{EventType::other});
      window_event_since_question_ = true;
      visibility_news_ = false;
    }
    if (waited_event_) {
      out.push_back(Event{classify(*waited_event_)});
      if (waited_event_->type == SDL_WINDOWEVENT) window_event_since_question_ = true;
      waited_event_.reset();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      out.push_back(Event{classify(e)});
      if (e.type == SDL_WINDOWEVENT) window_event_since_question_ = true;
    }
    // A size change invalidates SDL's window surface; fetch the new one now, before anyone
    // draws into memory SDL is about to free.
    for (auto& w : windows_) {
      if (w) w->target.refresh();
    }
  }

  // SDL sleeps on the window system's connection here (X11: a select on its socket) rather
  // than polling, so a long wait costs one wakeup. The event it takes is kept for the next drain.
  bool wait_events(double seconds) override {
    if (!started_) return false;
    if (waited_event_) return true;
    if (visibility_news_) return true;
    const int ms = static_cast<int>(std::ceil(std::clamp(seconds, 0.0, 10.0) * 1000.0));
    SDL_Event e;
    // The primary's visibility connection is waited on too, once it is watched: the saver's end
    // comes there as an event, and no window event may come with it.
    OpenWindow* primary = find(0);
    if (primary != nullptr && primary->watched) {
      switch (primary->visibility.wait(primary->window, ms, e)) {
        case NativeVisibility::Wake::event: waited_event_ = e; break;
        case NativeVisibility::Wake::news: visibility_news_ = true; break;
        case NativeVisibility::Wake::timeout: break;
      }
    } else if (SDL_WaitEventTimeout(&e, ms) != 0) {
      waited_event_ = e;
    }
    return true;
  }

  std::optional<PointI> mouse_position() override {
    if (!started_) return std::nullopt;
    // Where the window system can be asked, its failure is the answer: SDL's own state may be
    // stale, and a stale position must not keep the run going when the pointer can't be read.
    if (use_native_pointer_) return pointer_.query();
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return PointI{x, y};
  }

  void set_cursor_visible(bool visible) override {
    if (started_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  Visibility picture_visibility(ScreenHandle screen) override {
    auto* w = find(screen);
    if (w == nullptr) return Visibility::unknown;
    // The window system is asked about a window only once somebody wants to know, so the
    // further displays' windows, never asked, cost nothing.
    if (!w->watched) {
      w->visibility.watch(w->window);
      w->watched = true;
    }
    const Uint32 flags = SDL_GetWindowFlags(w->window);
    const WindowAnswer window{(flags & SDL_WINDOW_HIDDEN) != 0, (flags & SDL_WINDOW_MINIMIZED) != 0, std::nullopt};
    const bool fresh = window_event_since_question_;
    window_event_since_question_ = false;
    return combine(visibility_of(window), w->visibility.query(fresh));
  }

 private:
  ScreenHandle open_fullscreen_window(Size size, bool opengl) {
    if (!started_ || size.width <= 0 || size.height <= 0) return -1;
    const Uint32 gl_flag = opengl ? SDL_WINDOW_OPENGL : 0;
    // SDL2 does not read the position variable, so a further display's window is placed here;
    // without it the window goes to the primary display's origin.
    int x = 0;
    int y = 0;
    if (auto pos = requested_position()) {
      x = pos->x;
      y = pos->y;
    } else {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        x = bounds.x;
        y = bounds.y;
      }
    }
    // Borderless at the display's exact rectangle covers it even with no window manager to
    // honour a full-screen state. Where there is one, it is asked to keep the window full
    // screen (above panels, no video mode change): on X11 by marking the window before it is
    // mapped, since SDL's own switch stalls 100 ms on the way in and again on the way out.
    if (native_fullscreen_) {
      SDL_Window* window =
          SDL_CreateWindow("", x, y, size.width, size.height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | gl_flag);
      if (window == nullptr) return -1;
      request_wm_fullscreen(window);
      SDL_ShowWindow(window);
      return opengl ? adopt_gl(window) : adopt(window);
    }
    SDL_Window* window = SDL_CreateWindow("", x, y, size.width, size.height,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP | gl_flag);
    if (window == nullptr) return -1;
    return opengl ? adopt_gl(window) : adopt(window);
  }

  struct OpenWindow {
    SDL_Window* window = nullptr;
    WindowTarget target;
    NativeVisibility visibility;
    bool watched = false;
    // Only on a window opened for GL, whose software pixels wait until its context is gone.
    std::shared_ptr<SdlGlLink> gl;
  };

  // A GL window's software pixels are made when first asked for, and only with no context on
  // it: the window surface and the context never share the window. With the framebuffer hint
  // off the surface is SDL's X11 shared-memory image (or a Windows DIB), which draws on a
  // window made with SDL_WINDOW_OPENGL as well as on any other.
  static bool software_ready(OpenWindow& w) {
    if (!w.gl || w.target.valid()) return true;
    if (w.gl->context != nullptr) return false;
    w.target.attach(w.window);
    return true;
  }

  static EventType classify(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        return EventType::quit;
      case SDL_KEYDOWN:
        return EventType::key_down;
      case SDL_MOUSEMOTION:
        return EventType::mouse_motion;
      case SDL_WINDOWEVENT:
        // With several windows open a close request arrives only as this, never as SDL_QUIT.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return EventType::quit;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) return EventType::exposed;
        return EventType::other;
      default:
        return EventType::other;
    }
  }

  // The pointer source that is right at once where the platform has one (see sdl_native.h);
  // SDL's own on any other video driver, since the native call asks a different server.
  static bool uses_native_pointer() {
#if defined(_WIN32)
    return true;
#else
    return is_x11_driver();
#endif
  }

  static bool is_x11_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::string(driver) == "x11";
  }

  static std::optional<PointI> requested_position() {
    if (auto text = env_value("SDL_VIDEO_WINDOW_POS")) return parse_window_pos(*text);
    return std::nullopt;
  }

  ScreenHandle adopt(SDL_Window* window) {
    auto w = std::make_unique<OpenWindow>();
    w->window = window;
    w->target.attach(window);
    if (!w->target.valid()) {
      // For a window made from a native handle this only drops SDL's record of it; SDL never
      // destroys a window it did not create.
      SDL_DestroyWindow(window);
      return -1;
    }
    windows_.push_back(std::move(w));
    return static_cast<ScreenHandle>(windows_.size() - 1);
  }

  ScreenHandle adopt_gl(SDL_Window* window) {
    auto w = std::make_unique<OpenWindow>();
    w->window = window;
    w->gl = std::make_shared<SdlGlLink>();
    w->gl->window = window;
    windows_.push_back(std::move(w));
    return static_cast<ScreenHandle>(windows_.size() - 1);
  }

  OpenWindow* find(ScreenHandle screen) {
    if (screen < 0 || static_cast<std::size_t>(screen) >= windows_.size()) return nullptr;
    return windows_[static_cast<std::size_t>(screen)].get();
  }

  bool allow_headless_ = false;
  std::unique_ptr<PendingGlProbe> probe_;
  std::optional<GlProbe> probe_answer_;
  bool started_ = false;
  // The event wait_events took off SDL's queue, handed out first by the next drain.
  std::optional<SDL_Event> waited_event_;
  // A window was exposed, shown, moved... since the last visibility question.
  bool window_event_since_question_ = false;
  // wait_events woke for news on the primary's visibility connection.
  bool visibility_news_ = false;
  bool use_native_pointer_ = false;
  bool native_fullscreen_ = false;
  // Stable addresses: callers keep the Surface* of a screen for the whole run.
  std::vector<std::unique_ptr<OpenWindow>> windows_;
  NativePointer pointer_;
};

}  // namespace

std::unique_ptr<Display> make_sdl_display() { return std::make_unique<SdlDisplay>(/*allow_headless=*/false); }

std::unique_ptr<Display> make_headless_sdl_display() { return std::make_unique<SdlDisplay>(/*allow_headless=*/true); }

}  // namespace kaleidra

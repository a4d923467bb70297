// A Display without a platform: screens are owning surfaces, every call is logged, and every
// answer (sizes, bounds, events, mouse, failures) is set up by the test beforehand or per frame.
//
// Call log entries, in call order:
//   "init", "shutdown", "desktop_sizes", "desktop_bounds I", "current_mode_size",
//   "open_fullscreen WxH vsync|novsync pos=X,Y|pos=unset", "open_windowed WxH windowid=ID|windowid=unset",
//   "set_caption H TEXT", "clear H (R, G, B)", "present H", "drain_events", "mouse_position",
//   "cursor hidden", "cursor shown", "picture_visibility H visible|dark|unknown",
//   "open_fullscreen_gl WxH vsync|novsync pos=X,Y|pos=unset", "create_gl_context H M.m core|compat",
//   "gl swap_interval N", "gl swap", "gl destroyed", "close_screen H",
//   and, where `probe` is set, "start_gl_probe" and "gl_probe".
// An injected failure appends " -> fail" to its entry. surface() is not logged: callers may ask
// for it every frame.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/display.h"
#include "gfx/surface.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_environment.h"

namespace kaleidra::testing {

struct FakeScreen {
  Size size;  // as requested
  bool fullscreen = false;
  bool vsync = false;
  // The window variables at the moment the display opened (nullopt when unset).
  std::optional<std::string> window_pos;
  std::optional<std::string> window_id;
  std::string caption;
  Surface surface;
  int clears = 0;
  int presents = 0;
  // The rectangles the last present named; empty when it asked for the whole screen.
  std::vector<Rect> last_changed;
  // Copies of the pixels at each present, when FakeDisplay::keep_presented_frames is on.
  std::vector<Surface> presented;
  // The rectangles each present named (empty for the whole screen), beside `presented`.
  std::vector<std::vector<Rect>> presented_changed;
  // Opened by open_fullscreen_gl; whether a context lives on it now; how often its pixels were
  // asked for while one did (the real display answers nullptr then, and so does the fake).
  bool gl_window = false;
  bool gl_context_alive = false;
  int surface_requests_under_gl = 0;
  // close_screen was called: the handle names nothing any more.
  bool closed = false;
};

// What a fake GL platform answers. The context's function loader finds nothing, so a real GL
// renderer cannot be made on it.
struct FakeGl {
  bool window_opens = true;   // open_fullscreen_gl
  bool context_opens = true;  // create_gl_context
  bool core_profile = true;   // false: only compatibility contexts open
  std::string renderer = "Fake GPU 9000";
  std::string version = "4.6.0 Fake";
  bool swap_interval_works = false;
  // From this swap on (0-based over the whole run) the context counts as lost; -1: never.
  int lost_from_swap = -1;
  // This swap (0-based) fails; -1: none does.
  int failing_swap = -1;
  // The window's framebuffer from this swap on (0-based), as after a resize from outside;
  // before it, and when -1, the size the window was opened with.
  int resized_from_swap = -1;
  Size resized_to;
};

class FakeDisplay final : public Display {
 public:
  FakeDisplay() = default;

  // --- What the platform answers -------------------------------------------------------------
  std::optional<std::vector<Size>> sizes = std::vector<Size>{{160, 90}};
  // desktop_bounds(i) answers bounds[i]; an index past the end answers nullopt.
  std::vector<std::optional<Rect>> bounds;
  std::optional<Size> current_mode = Size{160, 90};
  // When set, every screen's pixels have this size whatever size was asked for, so a run of a
  // 3840 x 2160 desktop can be tested on a few pixels.
  std::optional<Size> backing_size;
  // Where the window variables are read at open time; the process environment when null.
  const FakeEnvironment* environment = nullptr;

  // Drain call i (0-based) first calls on_drain(i), then hands out event_batches[i] (nothing
  // past the end), then, when i reaches quit_at_drain, a quit event: a safety net that ends a
  // run which would otherwise never stop.
  std::vector<std::vector<Event>> event_batches;
  std::function<void(int drain_index)> on_drain;
  std::optional<int> quit_at_drain = 1000;
  // A run still draining this many calls after the quit ignored it (without a quit, after a
  // million calls): drain_events throws std::runtime_error, so the test fails, not hangs.
  int runaway_drains = 100;

  // wait_events() answers false (the platform cannot wait on its events) unless wait_clock is
  // set. Then it logs "wait_events", records the wait asked for and moves wait_clock on by it,
  // or only by what on_wait(now, seconds) answers: an event that comes sooner (the test puts
  // it into event_batches itself).
  FakeClock* wait_clock = nullptr;
  std::function<double(double now, double seconds)> on_wait;
  std::vector<double> waits;

  // mouse_position() takes the next scripted answer while there is one, then `mouse`.
  std::deque<std::optional<PointI>> mouse_script;
  std::optional<PointI> mouse = PointI{0, 0};

  bool keep_presented_frames = false;

  // picture_visibility() answers visibility(i), i the index of the last drain (in a run, the
  // loop frame that asks; -1 before the first), so a test makes frames dark by their number.
  // unknown when unset.
  std::function<Visibility(int drain_index)> visibility;

  // nullopt: no GL on this platform (open_fullscreen_gl answers -1, as Display's default).
  std::optional<FakeGl> gl;
  // What gl_probe() answers; nullopt: the platform has no probe (unknown, nothing logged).
  std::optional<GlProbe> probe;

  // Called with each log entry as it is made, so a test can look at the world (the view
  // metrics, the environment, the clock) at that very moment.
  std::function<void(const std::string& entry)> on_call;

  // Fails the call `op` (the log's first word, e.g. "open_fullscreen", "clear", "present",
  // "init", "desktop_sizes", "current_mode_size", "mouse_position", "open_windowed",
  // "desktop_bounds", and "surface", which is not logged): its nth call (0-based), or every
  // call when nth is -1. With a handle, only calls on that screen count (clear, present,
  // set_caption, surface).
  void fail(const std::string& op, int nth = -1, ScreenHandle handle = -1);

  // --- What the code under test did ------------------------------------------------------------
  std::vector<std::string> log;
  std::deque<FakeScreen> screens;  // by handle; a deque, so a surface never moves
  int drain_count = 0;
  int gl_swaps = 0;
  std::vector<GlVersion> gl_versions_requested;
  bool initialised = false;
  bool cursor_visible = true;

  // Log entries that begin with `prefix`, and their number.
  std::vector<std::string> entries(std::string_view prefix) const;
  int count(std::string_view prefix) const;
  // Position of the first entry beginning with `prefix` at or after `from`; -1 when none.
  int index_of(std::string_view prefix, int from = 0) const;
  FakeScreen& screen(ScreenHandle handle) { return screens.at(static_cast<std::size_t>(handle)); }

  // --- Display ---------------------------------------------------------------------------------
  bool init() override;
  void shutdown() override;
  std::optional<std::vector<Size>> desktop_sizes() override;
  std::optional<Rect> desktop_bounds(int index) override;
  std::optional<Size> current_mode_size() override;
  ScreenHandle open_fullscreen(Size size, bool vsync) override;
  ScreenHandle open_windowed(Size size) override;
  ScreenHandle open_fullscreen_gl(Size size, bool vsync) override;
  std::unique_ptr<GlContext> create_gl_context(ScreenHandle screen, GlVersion version) override;
  void set_caption(ScreenHandle screen, const std::string& text) override;
  void close_screen(ScreenHandle screen) override;
  void start_gl_probe() override;
  GlProbe gl_probe() override;
  Surface* surface(ScreenHandle screen) override;
  bool clear(ScreenHandle screen, Rgb color) override;
  bool present(ScreenHandle screen, std::span<const Rect> changed = {}) override;
  void drain_events(std::vector<Event>& out) override;
  bool wait_events(double seconds) override;
  std::optional<PointI> mouse_position() override;
  void set_cursor_visible(bool visible) override;
  Visibility picture_visibility(ScreenHandle screen) override;

 private:
  friend class FakeGlContext;
  struct FailRule {
    std::string op;
    int nth;
    ScreenHandle handle;
  };
  // Counts the call and says whether an injected failure hits it.
  bool should_fail(const std::string& op, ScreenHandle handle = -1);
  void note(std::string entry, bool failed);
  std::optional<std::string> variable(const char* name) const;
  ScreenHandle open(Size size, bool fullscreen, bool vsync, std::string entry);
  bool valid(ScreenHandle handle) const;

  std::vector<FailRule> rules_;
  std::vector<std::pair<std::string, ScreenHandle>> calls_;
};

}  // namespace kaleidra::testing

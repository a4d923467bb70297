/*
 * Stands in for a display in tests, with no real window: calls are checked against failure rules,
 * logged, and answered from fields the test has set. In calls that can be made to fail by rule,
 * should_fail comes first because it also counts the call; where the call is logged, note then
 * writes the outcome and runs on_call, and screen state changes only after that. A handle is an
 * index into screens, so closing marks a screen without removing it and other handles keep their
 * meaning. GL contexts hold a reference to their display, which must outlive them.
 */
#include "tests/support/fake_display.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/visibility_names.h"

namespace kaleidra::testing {

// nth counts from 0, and a negative nth or handle matches any. After present calls on handles 0,
// 1, 0, a rule with nth 1 hits the second call if its handle is negative, the third if its handle
// is 0.
void FakeDisplay::fail(const std::string& op, int nth, ScreenHandle handle) { rules_.push_back({op, nth, handle}); }

bool FakeDisplay::should_fail(const std::string& op, ScreenHandle handle) {
  // The ordinal of this call among earlier calls of the same op (on the same handle, for rules
  // that name one).
  bool hit = false;
  for (const FailRule& rule : rules_) {
    if (rule.op != op) continue;
    if (rule.handle >= 0 && rule.handle != handle) continue;
    const auto ordinal = std::count_if(calls_.begin(), calls_.end(), [&](const auto& call) {
      return call.first == op && (rule.handle < 0 || call.second == handle);
    });
    if (rule.nth < 0 || rule.nth == ordinal) hit = true;
  }
  // Recorded after the rules are checked, so the first call has ordinal 0; failed calls count too,
  // and a method must ask only once per call.
  calls_.emplace_back(op, handle);
  return hit;
}

void FakeDisplay::note(std::string entry, bool failed) {
  if (failed) entry += " -> fail";
  log.push_back(std::move(entry));
  if (on_call) on_call(log.back());
}

std::optional<std::string> FakeDisplay::variable(const char* name) const {
  if (environment != nullptr) return environment->peek(name);
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool FakeDisplay::valid(ScreenHandle handle) const {
  return handle >= 0 && static_cast<std::size_t>(handle) < screens.size() &&
         !screens[static_cast<std::size_t>(handle)].closed;
}

// Matches by prefix alone, so "gl swap" also finds "gl swap_interval 1" and "open_fullscreen"
// finds the GL openings; failed calls are included, their mark being a suffix.
std::vector<std::string> FakeDisplay::entries(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& entry : log) {
    if (entry.starts_with(prefix)) found.push_back(entry);
  }
  return found;
}

int FakeDisplay::count(std::string_view prefix) const { return static_cast<int>(entries(prefix).size()); }

int FakeDisplay::index_of(std::string_view prefix, int from) const {
  for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < log.size(); ++i) {
    if (log[i].starts_with(prefix)) return static_cast<int>(i);
  }
  return -1;
}

bool FakeDisplay::init() {
  const bool failed = should_fail("init");
  note("init", failed);
  initialised = !failed;
  return !failed;
}

void FakeDisplay::shutdown() {
  note("shutdown", false);
  initialised = false;
}

std::optional<std::vector<Size>> FakeDisplay::desktop_sizes() {
  const bool failed = should_fail("desktop_sizes");
  note("desktop_sizes", failed);
  if (failed) return std::nullopt;
  return sizes;
}

std::optional<Rect> FakeDisplay::desktop_bounds(int index) {
  const bool failed = should_fail("desktop_bounds");
  note("desktop_bounds " + std::to_string(index), failed);
  // An index without bounds gives no answer, yet its log entry carries no failure mark, which here
  // is kept for failures set by rule.
  if (failed || index < 0 || static_cast<std::size_t>(index) >= bounds.size()) return std::nullopt;
  return bounds[static_cast<std::size_t>(index)];
}

std::optional<Size> FakeDisplay::current_mode_size() {
  const bool failed = should_fail("current_mode_size");
  note("current_mode_size", failed);
  if (failed) return std::nullopt;
  return current_mode;
}

// GL openings come through here as well, so they share the open_fullscreen rules and count. A
// failed opening adds no screen and uses up no handle.
ScreenHandle FakeDisplay::open(Size size, bool fullscreen, bool vsync, std::string entry) {
  const bool failed = should_fail(fullscreen ? "open_fullscreen" : "open_windowed");
  note(std::move(entry), failed);
  if (failed) return -1;
  FakeScreen& screen = screens.emplace_back();
  screen.size = size;
  screen.fullscreen = fullscreen;
  screen.vsync = vsync;
  screen.window_pos = variable("SDL_VIDEO_WINDOW_POS");
  screen.window_id = variable("SDL_WINDOWID");
  const Size pixels = backing_size.value_or(size);
  screen.surface = Surface(pixels.width, pixels.height, /*has_alpha=*/false);
  return static_cast<ScreenHandle>(screens.size() - 1);
}

ScreenHandle FakeDisplay::open_fullscreen(Size size, bool vsync) {
  std::ostringstream entry;
  entry << "open_fullscreen " << size << (vsync ? " vsync" : " novsync")
        << " pos=" << variable("SDL_VIDEO_WINDOW_POS").value_or("unset");
  return open(size, true, vsync, entry.str());
}

ScreenHandle FakeDisplay::open_windowed(Size size) {
  std::ostringstream entry;
  entry << "open_windowed " << size << " windowid=" << variable("SDL_WINDOWID").value_or("unset");
  return open(size, false, false, entry.str());
}

ScreenHandle FakeDisplay::open_fullscreen_gl(Size size, bool vsync) {
  std::ostringstream entry;
  entry << "open_fullscreen_gl " << size << (vsync ? " vsync" : " novsync")
        << " pos=" << variable("SDL_VIDEO_WINDOW_POS").value_or("unset");
  // Without gl settings the attempt leaves no log entry; a refused window is logged but skips
  // open, so failure rules do not count it.
  if (!gl) return -1;
  if (!gl->window_opens) {
    note(entry.str(), true);
    return -1;
  }
  const ScreenHandle handle = open(size, true, vsync, entry.str());
  if (handle >= 0) screen(handle).gl_window = true;
  return handle;
}

// Reads the display's gl settings at each call, so a test can change them while the context lives.
// gl_swaps belongs to the display, so swap numbers run on from one context to the next.
class FakeGlContext final : public GlContext {
 public:
  FakeGlContext(FakeDisplay& display, ScreenHandle handle) : display_(display), handle_(handle) {}
  ~FakeGlContext() override {
    display_.screen(handle_).gl_context_alive = false;
    display_.note("gl destroyed", false);
  }
  GlProcLoader proc_loader() override {
    return [](const char*) -> void* { return nullptr; };
  }
  Size drawable_size() override {
    const FakeGl& gl = *display_.gl;
    // With resized_from_swap 2, the new size shows once swaps 0 and 1 are made, before swap 2; a
    // negative value turns this off.
    if (gl.resized_from_swap >= 0 && display_.gl_swaps >= gl.resized_from_swap) return gl.resized_to;
    return display_.screen(handle_).size;
  }
  std::string renderer_name() override { return display_.gl->renderer; }
  std::string version() override { return display_.gl->version; }
  bool set_swap_interval(int interval) override {
    const bool works = display_.gl->swap_interval_works;
    display_.note("gl swap_interval " + std::to_string(interval), !works);
    return works;
  }
  bool swap() override {
    // The number advances even when the swap fails, so failing_swap hits one swap and the next can
    // succeed.
    const int index = display_.gl_swaps++;
    const bool failed = index == display_.gl->failing_swap;
    display_.note("gl swap", failed);
    if (!failed) ++display_.screen(handle_).presents;
    return !failed;
  }
  bool lost() override {
    // Unlike the resize, this waits for the named swap itself: with lost_from_swap 2, the context
    // is lost after swap 2, when gl_swaps is 3.
    return display_.gl->lost_from_swap >= 0 && display_.gl_swaps > display_.gl->lost_from_swap;
  }

 private:
  FakeDisplay& display_;
  ScreenHandle handle_;
};

std::unique_ptr<GlContext> FakeDisplay::create_gl_context(ScreenHandle handle, GlVersion version) {
  std::ostringstream entry;
  entry << "create_gl_context " << handle << " " << version.major << "." << version.minor
        << (version.core ? " core" : " compat");
  gl_versions_requested.push_back(version);
  // valid comes before the screen lookups because the handle may be out of range. A screen holds
  // one live context at a time, and must have been opened for GL.
  const bool failed = !gl || !gl->context_opens || (version.core && !gl->core_profile) || !valid(handle) || !screen(handle).gl_window ||
                      screen(handle).gl_context_alive;
  note(entry.str(), failed);
  if (failed) return nullptr;
  screen(handle).gl_context_alive = true;
  return std::make_unique<FakeGlContext>(*this, handle);
}

void FakeDisplay::set_caption(ScreenHandle handle, const std::string& text) {
  const bool failed = should_fail("set_caption", handle);
  note("set_caption " + std::to_string(handle) + " " + text, failed);
  if (!failed && valid(handle)) screen(handle).caption = text;
}

void FakeDisplay::close_screen(ScreenHandle handle) {
  note("close_screen " + std::to_string(handle), false);
  if (valid(handle)) screen(handle).closed = true;
}

void FakeDisplay::start_gl_probe() {
  if (probe) note("start_gl_probe", false);
}

GlProbe FakeDisplay::gl_probe() {
  if (!probe) return {};
  note("gl_probe", false);
  return *probe;
}

Surface* FakeDisplay::surface(ScreenHandle handle) {
  // should_fail runs first so that calls on a bad handle are still counted; no log entry is made
  // here.
  if (should_fail("surface", handle) || !valid(handle)) return nullptr;
  if (screen(handle).gl_context_alive) {
    ++screen(handle).surface_requests_under_gl;
    return nullptr;
  }
  return &screen(handle).surface;
}

bool FakeDisplay::clear(ScreenHandle handle, Rgb color) {
  const bool failed = should_fail("clear", handle) || !valid(handle);
  std::ostringstream entry;
  entry << "clear " << handle << " " << color;
  note(entry.str(), failed);
  if (failed) return false;
  FakeScreen& target = screen(handle);
  Surface& pixels = target.surface;
  const std::uint32_t value = pixels.pixel_value(Rgba(color));
  for (int y = 0; y < pixels.height(); ++y) std::fill_n(pixels.row(y), pixels.width(), value);
  ++target.clears;
  return true;
}

bool FakeDisplay::present(ScreenHandle handle, std::span<const Rect> changed) {
  const bool failed = should_fail("present", handle) || !valid(handle);
  note("present " + std::to_string(handle), failed);
  if (failed) return false;
  FakeScreen& target = screen(handle);
  ++target.presents;
  target.last_changed.assign(changed.begin(), changed.end());
  if (keep_presented_frames) {
    target.presented.push_back(target.surface);
    target.presented_changed.push_back(target.last_changed);
  }
  return true;
}

void FakeDisplay::drain_events(std::vector<Event>& out) {
  const int index = drain_count++;
  // With quit_at_drain 3 and runaway_drains 5, drains 0 to 7 pass and drain 8 throws, which ends a
  // loop that ignores the quit.
  const int limit = quit_at_drain ? *quit_at_drain + runaway_drains : 1000000;
  if (index >= limit) throw std::runtime_error("the run went on after it was asked to quit");
  note("drain_events", false);
  if (on_drain) on_drain(index);
  if (static_cast<std::size_t>(index) < event_batches.size()) {
    const auto& batch = event_batches[static_cast<std::size_t>(index)];
    out.insert(out.end(), batch.begin(), batch.end());
  }
  if (quit_at_drain && index >= *quit_at_drain) out.push_back(Event{EventType::quit});
}

bool FakeDisplay::wait_events(double seconds) {
  if (wait_clock == nullptr) return false;
  note("wait_events", false);
  waits.push_back(seconds);
  // on_wait may end a wait early: asked for 0.5 and answering 0.1, it moves the clock 0.1, while
  // waits keeps the 0.5.
  const double waited = on_wait ? on_wait(wait_clock->time, seconds) : seconds;
  if (waited > 0) wait_clock->advance(waited);
  return true;
}

std::optional<PointI> FakeDisplay::mouse_position() {
  const bool failed = should_fail("mouse_position");
  note("mouse_position", failed);
  std::optional<PointI> answer = mouse;
  // A scripted position is used up even when the call fails; once the script is empty, mouse
  // answers again.
  if (!mouse_script.empty()) {
    answer = mouse_script.front();
    mouse_script.pop_front();
  }
  if (failed) return std::nullopt;
  return answer;
}

void FakeDisplay::set_cursor_visible(bool visible) {
  note(visible ? "cursor shown" : "cursor hidden", false);
  cursor_visible = visible;
}

Visibility FakeDisplay::picture_visibility(ScreenHandle screen) {
  // The hook gets the number of the latest drain, or -1 before the first.
  const Visibility answer = visibility ? visibility(drain_count - 1) : Visibility::unknown;
  note("picture_visibility " + std::to_string(screen) + " " + visibility_name(answer), false);
  return answer;
}

}  // namespace kaleidra::testing

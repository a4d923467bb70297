#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/frame_renderer.h"
#include "app/present_pacing.h"
#include "app/renderer_choice.h"
#include "app/scene.h"
#include "core/color.h"
#include "core/view.h"
#include "gfx/sdl/sdl_display.h"
#include "gfx/sdl/sdl_display_lost.h"
#include "host/dpi.h"
#include "host/xscreensaver.h"

namespace kaleidra {

namespace {

constexpr Rgb BLACK{0, 0, 0};

// Gives the platform back on every way out of the run, an exception included: a screensaver
// that leaves the cursor hidden or a full-screen window behind is worse than one that stops.
class PlatformSession {
 public:
  explicit PlatformSession(Display& display) : display_(display) {}
  PlatformSession(const PlatformSession&) = delete;
  PlatformSession& operator=(const PlatformSession&) = delete;
  ~PlatformSession() {
    if (cursor_hidden_) display_.set_cursor_visible(true);
    display_.shutdown();
  }

  void hide_cursor() {
    display_.set_cursor_visible(false);
    cursor_hidden_ = true;
  }

 private:
  Display& display_;
  bool cursor_hidden_ = false;
};

// Where display `index` is opened. The platform's own desktop rectangle puts it on the monitor
// it belongs to, wherever that stands; without one the displays are taken to stand side by side,
// left to right in list order, with their tops at 0.
std::string window_position(Display& display, const std::vector<Size>& sizes, std::size_t index) {
  if (const std::optional<Rect> bounds = display.desktop_bounds(static_cast<int>(index))) {
    return std::to_string(bounds->x) + "," + std::to_string(bounds->y);
  }
  long long left = 0;
  for (std::size_t i = 0; i < index; ++i) left += sizes[i].width;
  return std::to_string(left) + ",0";
}

// Opens, blanks and shows every further display. The first one that fails stops the rest; those
// already open stay in use. The position variable is put back as it was, or removed when it was
// unset or empty.
std::vector<ScreenHandle> open_further_displays(Display& display, Environment& environment,
                                                const std::vector<Size>& sizes) {
  std::vector<ScreenHandle> screens;
  if (sizes.size() <= 1) return screens;

  const std::string saved = environment.get(WINDOW_POS_VARIABLE).value_or(std::string());
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    environment.set(WINDOW_POS_VARIABLE, window_position(display, sizes, i));
    const ScreenHandle screen = display.open_fullscreen(sizes[i], /*vsync=*/false);
    if (screen < 0) break;
    if (!display.clear(screen, BLACK)) break;
    if (!display.present(screen)) break;
    screens.push_back(screen);
  }
  if (!saved.empty()) {
    environment.set(WINDOW_POS_VARIABLE, saved);
  } else {
    environment.unset(WINDOW_POS_VARIABLE);
  }
  return screens;
}

// The exit rule: a close request at any time; mouse motion only after the grace time, measured
// from where the pointer was at the start, not from the previous event.
class ExitRule {
 public:
  ExitRule(Display& display, Clock& clock, double start_time)
      : display_(display),
        clock_(clock),
        initial_mouse_pos(display.mouse_position().value_or(PointI{0, 0})),
        mouse_exit_enabled_after(start_time + MOUSE_GRACE_SECONDS) {}

  void handle(const Event& event) {
    switch (event.type) {
      case EventType::quit:
        running = false;
        break;
      case EventType::mouse_motion:
        handle_mouse_motion();
        break;
      case EventType::key_down:  // a key press never ends the run
      case EventType::exposed:
      case EventType::other:
        break;
    }
  }

  bool running = true;

 private:
  void handle_mouse_motion() {
    if (clock_.now() < mouse_exit_enabled_after) return;
    const std::optional<PointI> pos = display_.mouse_position();
    if (!pos) {
      // A pointer that can no longer be read cannot prove the user is away.
      running = false;
      return;
    }
    const long long dx = std::llabs(static_cast<long long>(pos->x) - initial_mouse_pos.x);
    const long long dy = std::llabs(static_cast<long long>(pos->y) - initial_mouse_pos.y);
    if (dx >= mouse_move_threshold || dy >= mouse_move_threshold) running = false;
  }

  Display& display_;
  Clock& clock_;
  PointI initial_mouse_pos;
  double mouse_exit_enabled_after;
  int mouse_move_threshold = MOUSE_MOVE_THRESHOLD;
};

// The GL contexts the renderer can work on, best first: a core profile where the driver has
// one (the only modern GL some platforms give) of 3.3, where instanced drawing is core, else the
// compatibility context every desktop driver of the last fifteen years makes (which has it as
// an extension).
constexpr GlVersion GL_VERSIONS[] = {{3, 3, /*core=*/true}, {2, 1, /*core=*/false}};

// What the run has open: the primary display that carries the picture, the further ones that
// are kept black, and the renderer that draws on them.
struct OpenDisplays {
  RenderTargets targets;
  std::unique_ptr<FrameRenderer> renderer;
};

// The GL renderer on the primary display, or nullptr when the software one is to draw: GL
// was not asked for or not chosen, or something on the way failed. A context that was made
// is gone again by then, so the window's software pixels can be had.
std::unique_ptr<FrameRenderer> start_gl(Display& display, const RenderTargets& targets, RendererRequest request,
                                        const GlSceneDrawerFactory& make_drawer) {
  std::unique_ptr<GlContext> context;
  GlVersion version;
  for (const GlVersion& candidate : GL_VERSIONS) {
    context = display.create_gl_context(targets.primary, candidate);
    version = candidate;
    if (context) break;
  }
  std::optional<GlContextFacts> facts;
  if (context) facts = GlContextFacts{context->renderer_name(), context->version()};
  if (choose_renderer(request, facts, version) != RendererKind::gl) return nullptr;
  // The primary display's vertical-sync request. Not every platform can wait for the display
  // (Xvfb can't); the frame limiter paces the run all the same.
  context->set_swap_interval(1);
  std::unique_ptr<GlSceneDrawer> drawer = make_drawer ? make_drawer(context->proc_loader()) : nullptr;
  if (!drawer) return nullptr;
  return make_gl_renderer(display, targets, std::move(context), std::move(drawer));
}

// From here on the software renderer draws: what GL held on the primary window goes first.
void fall_back_to_software(Display& display, OpenDisplays& open) {
  open.renderer.reset();
  open.renderer = make_software_renderer(display, open.targets);
}

// The primary display and the renderer that draws on it; false when neither renderer can have
// it. Where the probe named a software rasterizer or no GL at all, GL is never loaded into the
// process: a plain window for the software renderer opens at once. Where the software path
// cannot present (no window surface for the screen's visual, as on a 30-bit screen), GL is taken
// even on a software rasterizer, unless software is forced.
bool open_primary(Display& display, const RendererOptions& renderer, OpenDisplays& open) {
  RenderTargets& targets = open.targets;
  const GlProbe probe = renderer.request == RendererRequest::automatic ? display.gl_probe() : GlProbe{};
  if (first_primary_window(renderer.request, probe) == PrimaryWindow::software) {
    targets.primary = display.open_fullscreen(targets.primary_size, /*vsync=*/true);
    if (targets.primary >= 0 && display.surface(targets.primary) != nullptr) {
      open.renderer = make_software_renderer(display, targets);
      return true;
    }
    if (renderer.request == RendererRequest::software) return false;
    // A plain window can't carry a context: it goes, and one that can takes its place.
    if (targets.primary >= 0) display.close_screen(targets.primary);
    targets.primary = display.open_fullscreen_gl(targets.primary_size, /*vsync=*/true);
    if (targets.primary < 0) return false;
    open.renderer = start_gl(display, targets, RendererRequest::gl, renderer.make_gl_drawer);
    return open.renderer != nullptr;
  }

  // The software renderer draws on a GL-capable window just as well when GL is not chosen or
  // fails, so the window stays.
  targets.primary = display.open_fullscreen_gl(targets.primary_size, /*vsync=*/true);
  if (targets.primary < 0) {
    targets.primary = display.open_fullscreen(targets.primary_size, /*vsync=*/true);
    if (targets.primary < 0 || display.surface(targets.primary) == nullptr) return false;
    open.renderer = make_software_renderer(display, targets);
    return true;
  }
  open.renderer = start_gl(display, targets, renderer.request, renderer.make_gl_drawer);
  if (open.renderer) return true;
  if (display.surface(targets.primary) != nullptr) {
    open.renderer = make_software_renderer(display, targets);
    return true;
  }
  if (renderer.request != RendererRequest::automatic) return false;
  open.renderer = start_gl(display, targets, RendererRequest::gl, renderer.make_gl_drawer);
  return open.renderer != nullptr;
}

// Start-up up to the first picture: the list of displays, the primary one full screen with the
// caption, the further ones blanked, the view metrics fixed from the primary's size, and the
// background shown twice. False when the platform or the primary display cannot be had:
// there is nothing to show and nobody to tell, so a screensaver returns quietly. `open` stays
// where it is for the whole run: the renderers keep a reference to its targets.
bool open_displays(Display& display, Environment& environment, const RendererOptions& renderer,
                   OpenDisplays& open) {
  // The machine's GL is asked about while the platform starts, and only where its answer counts.
  if (renderer.request == RendererRequest::automatic) display.start_gl_probe();
  if (!display.init()) return false;

  std::vector<Size> desktop_sizes = display.desktop_sizes().value_or(std::vector<Size>());
  if (desktop_sizes.empty()) {
    const std::optional<Size> mode = display.current_mode_size();
    if (!mode) return false;
    desktop_sizes.push_back(*mode);
  }

  RenderTargets& targets = open.targets;
  targets.primary_size = desktop_sizes.front();
  if (!open_primary(display, renderer, open)) return false;
  display.set_caption(targets.primary, CAPTION);

  targets.further = open_further_displays(display, environment, desktop_sizes);

  set_view_metrics(targets.primary_size.width, targets.primary_size.height);

  for (int i = 0; i < 2; ++i) {
    if (open.renderer->show_background()) continue;
    fall_back_to_software(display, open);
    open.renderer->show_background();
  }
  return true;
}

// The scene's clock: the run's own, except while the run steps the frames that fell due while it
// rested in the dark, when it reads each frame's due time. The camera's stints are measured on
// it, so they end in the very frame they end in when every frame is stepped on time.
class SceneClock final : public Clock {
 public:
  explicit SceneClock(Clock& clock) : clock_(clock) {}
  double now() override { return pinned_ ? *pinned_ : clock_.now(); }
  void sleep(double seconds) override { clock_.sleep(seconds); }
  void pin(double time) { pinned_ = time; }
  void unpin() { pinned_.reset(); }

 private:
  Clock& clock_;
  std::optional<double> pinned_;
};

// The frame loop's state and its one frame, in the order the frame takes its steps.
class FrameLoop {
 public:
  FrameLoop(Display& display, Clock& clock, OpenDisplays& open)
      : display_(display),
        clock_(clock),
        open_(open),
        limiter_(clock, FRAMES_PER_SECOND),
        scene_clock_(clock),
        scene_(scene_clock_),
        start_time_(clock.now()),
        exit_rule_(display, clock, start_time_) {}

  bool running() const { return exit_rule_.running; }
  double start_time() const { return start_time_; }
  RendererKind renderer() const { return open_.renderer->kind(); }
  long long frames() const { return frames_; }
  long long presents() const { return presents_; }
  const PresentPacing& pacing() const { return pacing_; }

  // One frame; while dark, also the frames that came due while the run rested after it.
  void frame() {
    handle_events();
    // One sample for the whole frame: every particle and the prism see the same moment.
    const double current_time = clock_.now() - start_time_;
    scene_.camera_cycle_step();
    ++frames_;
    if (picture_dark(current_time)) {
      step_unseen(current_time);
      if (running() && rest_in_the_dark()) return;
    } else {
      draw_and_present(current_time);
    }
    limiter_.wait();
  }

 private:
  // Nobody can see it: the frame's every step but its pixels, so that the particles, the
  // camera and the random sequence stay those of a run that drew every frame. What the
  // screens show is then unknown, and the first frame seen again paints everything.
  void step_unseen(double current_time) {
    scene_.advance_unseen(current_time);
    open_.renderer->repaint();
    pacing_.unseen();
  }

  // While dark, the run does not wake for every frame. It sleeps on the display's events until
  // the frame due at the next question about the picture, or until an event comes (the mouse,
  // a window exposed: then until the first frame due after it), and steps the frames that came
  // due meanwhile one after the other, each at the time it was due, as they would have been
  // stepped on time. The frame it wakes for is the next call's, which drains the events.
  // False where the display cannot wait on its events: a frame at a time, then.
  bool rest_in_the_dark() {
    if (!can_wait_) can_wait_ = display_.wait_events(0.0);
    if (!*can_wait_) return false;
    const double period = limiter_.period();
    const double first_due = limiter_.take_deadline();
    const double question = start_time_ + last_question_ + DARK_VISIBILITY_CHECK_SECONDS;
    double wake = first_due;
    while (wake < question) wake += period;

    double now = clock_.now();
    if (wake > now) display_.wait_events(wake - now);
    now = clock_.now();
    double next = first_due;
    while (next < now && next < wake) next += period;
    if (next >= wake) {
      next = wake;
      ask_visibility_ = true;
    }
    if (next > now) clock_.sleep(next - now);

    for (double due = first_due; due < next; due += period) {
      scene_clock_.pin(due);
      scene_.camera_cycle_step();
      step_unseen(due - start_time_);
      ++frames_;
    }
    scene_clock_.unpin();
    limiter_.set_deadline(next);
    return true;
  }

  void handle_events() {
    events_.clear();
    display_.drain_events(events_);
    // Every event of the batch is handled, also after one of them has ended the run.
    for (const Event& event : events_) {
      exit_rule_.handle(event);
      // Exposed: the window's pixels must reach the screen again. Others (size, visibility)
      // may come with a new window surface whose pixels are not the ones drawn last.
      if (event.type == EventType::exposed || event.type == EventType::other) {
        open_.renderer->repaint();
        // A window shown or exposed again is often the display coming back: asked at once,
        // the picture returns a frame later instead of at the next regular question.
        if (dark_) ask_visibility_ = true;
      }
    }
  }

  // Whether the primary's picture is known to be invisible. Unknown counts as seen.
  bool picture_dark(double current_time) {
    if (ask_visibility_ || current_time >= next_visibility_check_) {
      dark_ = display_.picture_visibility(open_.targets.primary) == Visibility::dark;
      last_question_ = current_time;
      next_visibility_check_ = current_time + VISIBILITY_CHECK_SECONDS;
      ask_visibility_ = false;
    }
    return dark_;
  }

  void draw_and_present(double current_time) {
    // A GL error or a lost context: the software renderer takes over for the rest of the run,
    // its first frame a full repaint. Nobody is told; the picture goes on.
    if (open_.renderer->draw_and_present(scene_, current_time)) {
      ++presents_;
      pacing_.presented(clock_.now());
    } else {
      fall_back_to_software(display_, open_);
    }
  }

  Display& display_;
  Clock& clock_;
  OpenDisplays& open_;
  FrameLimiter limiter_;
  SceneClock scene_clock_;
  Scene scene_;
  double start_time_;
  ExitRule exit_rule_;
  std::vector<Event> events_;
  bool dark_ = false;
  bool ask_visibility_ = false;
  double next_visibility_check_ = 0.0;
  double last_question_ = 0.0;
  std::optional<bool> can_wait_;
  long long frames_ = 0;
  long long presents_ = 0;
  PresentPacing pacing_{1.0 / FRAMES_PER_SECOND};
};

RunSummary summary_of(const FrameLoop& loop, Clock& clock) {
  RunSummary summary;
  summary.frames = loop.frames();
  summary.seconds = clock.now() - loop.start_time();
  summary.presents = loop.presents();
  summary.renderer = loop.renderer();
  summary.late = loop.pacing().late();
  summary.p99_ms = loop.pacing().p99_ms();
  return summary;
}

// The run in progress, for summary_so_far(); one at a time.
struct LiveRunPointers {
  const FrameLoop* loop = nullptr;
  Clock* clock = nullptr;
};
LiveRunPointers g_live;

class LiveRun {
 public:
  LiveRun(const FrameLoop& loop, Clock& clock) : previous_(g_live) { g_live = {&loop, &clock}; }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;
  ~LiveRun() { g_live = previous_; }

 private:
  LiveRunPointers previous_;
};

bool frame_report_asked() { return process_environment().get(FRAME_REPORT_VARIABLE).value_or("") == "1"; }

void write_frame_report(const RunSummary& summary) {
  std::fprintf(stderr, "kaleidra frames=%lld presents=%lld seconds=%.3f renderer=%s late=%lld p99_ms=%.2f\n",
               summary.frames, summary.presents, summary.seconds,
               summary.renderer == RendererKind::gl ? "gl" : "software", summary.late, summary.p99_ms);
}

// The display went away mid-run: the report of the frames so far, when asked for, is all the
// run says before the process ends.
void report_so_far() {
  if (frame_report_asked()) write_frame_report(summary_so_far().value_or(RunSummary{}));
}

}  // namespace

RunSummary run_fullscreen(Display& display, Clock& clock, Environment& environment,
                          const std::function<void()>& dpi_awareness) {
  return run_fullscreen(display, clock, environment, dpi_awareness, RendererOptions{});
}

RunSummary run_fullscreen(Display& display, Clock& clock, Environment& environment,
                          const std::function<void()>& dpi_awareness, const RendererOptions& renderer) {
  // Before the first display opens, so its size is counted in real pixels.
  if (dpi_awareness) dpi_awareness();

  // Gives the platform back however the run ends.
  PlatformSession session(display);
  OpenDisplays open;
  if (!open_displays(display, environment, renderer, open)) return {};

  session.hide_cursor();

  // The frame limiter, the prism, the particles, the camera rig, then the start time and the
  // start mouse position.
  FrameLoop loop(display, clock, open);
  const LiveRun live(loop, clock);
  // The frame in which the exit was decided is still completed.
  while (loop.running()) {
    loop.frame();
  }
  return summary_of(loop, clock);
}

std::optional<RunSummary> summary_so_far() {
  if (g_live.loop == nullptr) return std::nullopt;
  return summary_of(*g_live.loop, *g_live.clock);
}

void main() {
  // A display that goes away mid-run ends the process as quietly as one that fails at start.
  end_quietly_when_display_lost(report_so_far);
  const std::unique_ptr<Display> display = make_sdl_display();
  if (!display) return;
  // Under xscreensaver the run draws into the window the host hands it (host/xscreensaver.h).
  XScreensaverSession xscreensaver(*display, process_environment());
  Display& target = xscreensaver.display() != nullptr ? *xscreensaver.display() : *display;
  // The one switch beyond the mode switch, like the frame report's: which renderer draws.
  RendererOptions renderer;
  renderer.request = parse_renderer_request(process_environment().get(RENDERER_VARIABLE));
  const RunSummary summary = run_fullscreen(target, system_clock(), process_environment(), make_dpi_aware, renderer);
  // For measuring a live run (scripts/measure-cpu): the frame count, on the standard error
  // stream only, and only when asked for. Nothing is read or written besides.
  if (frame_report_asked()) write_frame_report(summary);
}

}  // namespace kaleidra

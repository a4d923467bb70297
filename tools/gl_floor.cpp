// kaleidra-gl-floor: what a GL frame costs before any scene is drawn. It opens the primary
// display the way the full-screen run opens it for GL (the display layer's full-screen GL
// window, the same context versions in the same order, the same swap interval request), then
// loops as the run's frame loop does with the scene taken out: the events drained, one clear,
// one swap, the run's frame limiter. Whatever the GL renderer costs above this program, side by
// side on the same server, is the renderer's own work (scripts/measure-cpu's `own=`).
//
// It ends as the run does when a person comes back: a close request, or the pointer 8 pixels
// from where it was, after the same grace time. With KALEIDRA_FRAME_REPORT=1 it writes
// "kaleidra-gl-floor frames=N seconds=S renderer=R" to its standard error as it ends, R being
// the driver's GL_RENDERER text with blanks as underscores.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "app/run.h"
#include "core/color.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/sdl/sdl_display.h"

namespace {

using namespace kaleidra;

#if defined(_WIN32) && !defined(_WIN64)
#define FLOOR_GLAPI __stdcall
#else
#define FLOOR_GLAPI
#endif
using ClearColorFunction = void(FLOOR_GLAPI*)(float, float, float, float);
using ClearFunction = void(FLOOR_GLAPI*)(unsigned);
constexpr unsigned COLOR_BUFFER_BIT = 0x4000;

// The context versions the run tries, best first (app/run.cpp).
constexpr GlVersion VERSIONS[] = {{3, 3, /*core=*/true}, {2, 1, /*core=*/false}};

bool moved_away(const std::optional<PointI>& start, const std::optional<PointI>& now) {
  if (!start || !now) return !now.has_value();
  return std::abs(now->x - start->x) >= MOUSE_MOVE_THRESHOLD || std::abs(now->y - start->y) >= MOUSE_MOVE_THRESHOLD;
}

int run() {
  const std::unique_ptr<Display> display = make_sdl_display();
  if (!display || !display->init()) {
    std::fprintf(stderr, "kaleidra-gl-floor: no display\n");
    return 1;
  }
  const std::optional<Size> size = display->current_mode_size();
  if (!size) {
    std::fprintf(stderr, "kaleidra-gl-floor: no display mode\n");
    return 1;
  }
  const ScreenHandle screen = display->open_fullscreen_gl(*size, /*vsync=*/true);
  std::unique_ptr<GlContext> context;
  for (const GlVersion& version : VERSIONS) {
    if (screen < 0) break;
    context = display->create_gl_context(screen, version);
    if (context) break;
  }
  if (!context) {
    std::fprintf(stderr, "kaleidra-gl-floor: no GL context\n");
    return 1;
  }
  display->set_caption(screen, CAPTION);
  context->set_swap_interval(1);
  const GlProcLoader load = context->proc_loader();
  const auto clear_color = reinterpret_cast<ClearColorFunction>(load("glClearColor"));
  const auto clear = reinterpret_cast<ClearFunction>(load("glClear"));
  if (clear_color == nullptr || clear == nullptr) {
    std::fprintf(stderr, "kaleidra-gl-floor: no glClear\n");
    return 1;
  }
  clear_color(BACKGROUND.r / 255.0f, BACKGROUND.g / 255.0f, BACKGROUND.b / 255.0f, 1.0f);
  display->set_cursor_visible(false);

  Clock& clock = system_clock();
  FrameLimiter limiter(clock, FRAMES_PER_SECOND);
  const double start = clock.now();
  const std::optional<PointI> start_pointer = display->mouse_position();
  std::vector<Event> events;
  long long frames = 0;
  bool running = true;
  while (running) {
    events.clear();
    display->drain_events(events);
    for (const Event& event : events) {
      if (event.type == EventType::quit) running = false;
      if (event.type == EventType::mouse_motion && clock.now() >= start + MOUSE_GRACE_SECONDS &&
          moved_away(start_pointer, display->mouse_position())) {
        running = false;
      }
    }
    clear(COLOR_BUFFER_BIT);
    if (!context->swap()) running = false;
    ++frames;
    limiter.wait();
  }
  const double seconds = clock.now() - start;

  std::string renderer = context->renderer_name();
  for (char& c : renderer) {
    if (c == ' ') c = '_';
  }
  context.reset();
  display->set_cursor_visible(true);
  display->shutdown();
  if (process_environment().get(FRAME_REPORT_VARIABLE).value_or("") == "1") {
    std::fprintf(stderr, "kaleidra-gl-floor frames=%lld seconds=%.3f renderer=%s\n", frames, seconds,
                 renderer.empty() ? "?" : renderer.c_str());
  }
  return 0;
}

}  // namespace

int main() {
  kaleidra::init_kernels();
  return run();
}

// The full-screen run: the screensaver proper. It takes the primary display at full screen,
// blanks every further display, animates the scene until the exit rule fires, then gives the
// displays back. Everything it makes lives exactly as long as the call.
#pragma once

#include <functional>
#include <optional>

#include "app/frame_renderer.h"
#include "app/renderer_choice.h"
#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra {

inline constexpr const char* CAPTION = "Kaleidra Screensaver";
inline constexpr const char* WINDOW_POS_VARIABLE = "SDL_VIDEO_WINDOW_POS";
inline constexpr int FRAMES_PER_SECOND = 60;
// Mouse motion ends the run only this long after the start: the pointer may still settle while
// the windows come up.
inline constexpr double MOUSE_GRACE_SECONDS = 0.75;
// Pixels from the start position, on either axis, that count as moving the mouse.
inline constexpr int MOUSE_MOVE_THRESHOLD = 8;

// When this environment variable holds "1", the real run writes its frame count, how many of
// those frames it showed, its length, the renderer of its last frame and how evenly its
// presents came to the standard error stream as it ends ("kaleidra frames=N presents=M
// seconds=S renderer=R late=K p99_ms=P": fields key=value after the word kaleidra), for live
// measurements.
inline constexpr const char* FRAME_REPORT_VARIABLE = "KALEIDRA_FRAME_REPORT";

// How often the run asks whether the picture can be seen: a round trip to the window system,
// too dear for every frame, and soon enough that a display that comes back shows the picture
// again well within a quarter of a second.
inline constexpr double VISIBILITY_CHECK_SECONDS = 0.1;
// While the picture is dark and the display can wait on its events, the run sleeps this long
// between questions instead of waking every frame: an event (the mouse, a window exposed, the
// server's saver ending) wakes it at once, and a display that comes back without one is seen
// within this time and a frame.
inline constexpr double DARK_VISIBILITY_CHECK_SECONDS = 0.2;

// How long a run went on: the frames of its loop, those of them that presented the primary
// display (the frames nobody could see present nothing), and the seconds from its start to
// its end. Then its pacing, over the intervals between one present and the next (those that
// span frames nobody could see aside): how many came more than 1.5 frame periods late, and
// their 99th percentile in milliseconds (app/present_pacing.h).
struct RunSummary {
  long long frames = 0;
  long long presents = 0;
  double seconds = 0.0;
  RendererKind renderer = RendererKind::software;  // the one that drew the last frame
  long long late = 0;
  double p99_ms = 0.0;
};

// The run on injected platform seams. `dpi_awareness` is called first, before the platform is
// initialised (an empty function skips it). Returns when the exit rule fires, or at once when
// the platform or the primary display cannot be brought up.
RunSummary run_fullscreen(Display& display, Clock& clock, Environment& environment,
                          const std::function<void()>& dpi_awareness);
// Which renderer the run asks for (main() reads it from KALEIDRA_RENDERER), and what makes the
// GL drawer once a context was chosen: the GL renderer's, or a test's.
struct RendererOptions {
  RendererRequest request = RendererRequest::automatic;
  GlSceneDrawerFactory make_gl_drawer = make_gl_scene_drawer;
};
// The same with a renderer chosen by `renderer` and the primary display's GL context: GL on a
// hardware context of the version needed (any such context when forced), else software.
RunSummary run_fullscreen(Display& display, Clock& clock, Environment& environment,
                          const std::function<void()>& dpi_awareness, const RendererOptions& renderer);

// The summary of the run in progress, up to the frame in flight;
// nullopt outside run_fullscreen's frame loop. For the last words of a run whose display went
// away (main()).
std::optional<RunSummary> summary_so_far();

// The run on the real platform: SDL display, the steady clock, the process environment and
// the process's DPI awareness. Not the process entry, which lives in screensaver.cpp.
void main();

}  // namespace kaleidra

// The cost of showing one frame: clear the screen and present it through the SDL display layer,
// on the X server named by DISPLAY (run under Xvfb). Two paths: SDL's software window surface
// presented through MIT-SHM, which the display layer asks for, and SDL's default OpenGL-backed
// window surface, which under Xvfb runs on Mesa's software renderer. "CPU" counts every thread
// of this process (Mesa's included) but not the X server's share. The paced variants run at 60
// frames a second through the frame limiter, as the screensaver does: their CPU time per frame
// times 60 is the share of a core an otherwise idle screensaver costs.
//
//   scripts/measure-present      (starts Xvfb at 1920x1080, runs these, adds the server's CPU)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/color.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/sdl/sdl_display.h"

namespace {

using kaleidra::Rgb;

void present_frames(benchmark::State& state, bool accelerated, bool paced) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("DISPLAY is not set: run under an X server (Xvfb)");
    return;
  }
  // The environment outranks the display layer's own hint, as SDL documents for every hint.
  kaleidra::Environment& env = kaleidra::process_environment();
  env.set("SDL_FRAMEBUFFER_ACCELERATION", accelerated ? "1" : "0");
  auto display = kaleidra::make_sdl_display();
  if (!display->init()) {
    env.unset("SDL_FRAMEBUFFER_ACCELERATION");
    state.SkipWithError("no SDL video");
    return;
  }
  const auto sizes = display->desktop_sizes();
  const kaleidra::Size size = sizes && !sizes->empty() ? sizes->front() : kaleidra::Size{1920, 1080};
  const kaleidra::ScreenHandle screen = display->open_fullscreen(size, true);
  if (screen < 0) {
    display->shutdown();
    env.unset("SDL_FRAMEBUFFER_ACCELERATION");
    state.SkipWithError("cannot open a window");
    return;
  }
  std::vector<kaleidra::Event> events;
  kaleidra::FrameLimiter limiter(kaleidra::system_clock(), 60);
  int frame = 0;
  for (auto _ : state) {
    events.clear();
    display->drain_events(events);
    // Alternate colours so no layer can skip an unchanged frame.
    display->clear(screen, (++frame & 1) ? kaleidra::BACKGROUND : Rgb{0, 0, 0});
    display->present(screen);
    if (paced) limiter.wait();
  }
  state.counters["width"] = size.width;
  state.counters["height"] = size.height;
  display->shutdown();
  env.unset("SDL_FRAMEBUFFER_ACCELERATION");
}

void BM_present_software_shm(benchmark::State& state) { present_frames(state, false, false); }
void BM_present_opengl_default(benchmark::State& state) { present_frames(state, true, false); }
void BM_present_paced_60fps_software_shm(benchmark::State& state) { present_frames(state, false, true); }
void BM_present_paced_60fps_opengl_default(benchmark::State& state) { present_frames(state, true, true); }

BENCHMARK(BM_present_software_shm)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_present_opengl_default)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_present_paced_60fps_software_shm)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_present_paced_60fps_opengl_default)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

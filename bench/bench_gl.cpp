// The GL renderer's frame as the run makes it (the scene advanced, described, drawn and the
// window swapped) on a hidden SDL window, under Mesa's no-op driver (GALLIUM_NOOP=true, set
// here unless the environment says otherwise): every GL command is accepted and thrown away,
// so what is measured is the program's own CPU and the driver's submission, the part a machine
// whose GPU makes the pixels still pays. Needs an X display; skipped without one.
//
// Counters, medians over the timed frames: advance_us, describe_us, draw_us (the renderer's
// calls), swap_us, frame_us (all four), cpu_us (the process's processor time a frame, every
// thread's, the driver's included) and allocs_per_frame (must be 0); blocks and items, the
// last frame's face blocks and drawing items, for scale.
//
// BM_SoftwareFrame: the software renderer over the same frames, off-screen and in bands as the
// run draws (frame_us, cpu_us), so that both stand side by side in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/scene.h"
#include "bench/frame_floor.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/draw_list.h"
#include "gfx/gl/gl_renderer.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"

namespace kaleidra::bench {
namespace {

class StillClock final : public Clock {
 public:
  double now() override { return time; }
  void sleep(double) override {}
  double time = 0.0;
};

void* load_gl(const char* name) { return SDL_GL_GetProcAddress(name); }

double microseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

double median(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr int WARM_FRAMES = 130;  // the rose's trail of 120 entries is full by then

// Arguments: width, height, figure (0..4): the frames start a little into that figure.
void BM_GlFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int figure = static_cast<int>(state.range(2));
#if defined(_WIN32)
  _putenv_s("GALLIUM_NOOP", "true");
#else
  setenv("GALLIUM_NOOP", "true", 0);
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video (no X display?)");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("kaleidra gl bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  std::unique_ptr<GlRenderer> renderer = context != nullptr ? GlRenderer::create(load_gl) : nullptr;
  if (renderer == nullptr) {
    state.SkipWithError("no GL context or the GL renderer did not start");
  } else {
    SDL_GL_SetSwapInterval(0);
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    state.SetLabel(reinterpret_cast<const char*>(get_string(0x1F01)));

    reset_view_metrics();
    set_view_metrics(width, height);
    rng().seed(20261219);
    StillClock clock;
    Scene scene(clock);
    DrawList list;
    list.set_quad_arena(renderer->quad_arena());
    state.counters["mapped"] = renderer->writes_mapped() ? 1 : 0;
    double t = figure * FIGURE_SECONDS + 1.0;
    bool ok = true;
    const auto frame = [&](double* phases) {
      const auto a = std::chrono::steady_clock::now();
      clock.time = t;
      scene.camera_cycle_step();
      scene.advance(t);
      const auto b = std::chrono::steady_clock::now();
      scene.describe(list);
      const auto c = std::chrono::steady_clock::now();
      ok = renderer->draw(list, width, height) && ok;
      const auto d = std::chrono::steady_clock::now();
      SDL_GL_SwapWindow(window);
      const auto e = std::chrono::steady_clock::now();
      t += 1.0 / 60.0;
      if (phases != nullptr) {
        phases[0] = microseconds(a, b);
        phases[1] = microseconds(b, c);
        phases[2] = microseconds(c, d);
        phases[3] = microseconds(d, e);
      }
    };
    for (int k = 0; k < WARM_FRAMES; ++k) frame(nullptr);

    std::vector<double> advance, describe, draw, swap, total, cpu;
    const auto reserve = static_cast<std::size_t>(state.max_iterations);
    for (auto* v : {&advance, &describe, &draw, &swap, &total, &cpu}) v->reserve(reserve);
    long allocations = 0;
    for (auto _ : state) {
      double phases[4];
      const std::clock_t cpu_start = std::clock();
      start_counting_allocations();
      frame(phases);
      allocations += stop_counting_allocations();
      cpu.push_back(static_cast<double>(std::clock() - cpu_start) * 1e6 / CLOCKS_PER_SEC);
      advance.push_back(phases[0]);
      describe.push_back(phases[1]);
      draw.push_back(phases[2]);
      swap.push_back(phases[3]);
      total.push_back(phases[0] + phases[1] + phases[2] + phases[3]);
    }
    if (!ok) state.SkipWithError("the GL renderer reported an error");
    state.counters["advance_us"] = median(advance);
    state.counters["describe_us"] = median(describe);
    state.counters["draw_us"] = median(draw);
    state.counters["swap_us"] = median(swap);
    state.counters["frame_us"] = median(total);
    state.counters["cpu_us"] = median(cpu);
    state.counters["blocks"] = static_cast<double>(list.block_count());
    state.counters["items"] = static_cast<double>(list.quads().size() + list.faces().size());
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    reset_view_metrics();
  }
  renderer.reset();
  if (context != nullptr) SDL_GL_DeleteContext(context);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The software renderer's frame over the same frames, for the ratio in the same run: the scene
// drawn into an off-screen screen as the run draws it (clear, particles, prism, in bands), the
// present left out (it is the display's, and Xvfb's is no measure of anything).
void BM_SoftwareFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int figure = static_cast<int>(state.range(2));
  reset_view_metrics();
  set_view_metrics(width, height);
  rng().seed(20261219);
  StillClock clock;
  Scene scene(clock);
  Surface screen(width, height, false);
  double t = figure * FIGURE_SECONDS + 1.0;
  const auto frame = [&] {
    clock.time = t;
    scene.camera_cycle_step();
    scene.clear_and_draw(screen, t);
    t += 1.0 / 60.0;
  };
  for (int k = 0; k < WARM_FRAMES; ++k) frame();
  std::vector<double> total, cpu;
  total.reserve(static_cast<std::size_t>(state.max_iterations));
  cpu.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const std::clock_t cpu_start = std::clock();
    const auto a = std::chrono::steady_clock::now();
    frame();
    total.push_back(microseconds(a, std::chrono::steady_clock::now()));
    cpu.push_back(static_cast<double>(std::clock() - cpu_start) * 1e6 / CLOCKS_PER_SEC);
  }
  state.counters["frame_us"] = median(total);
  state.counters["cpu_us"] = median(cpu);
  reset_view_metrics();
}

void gl_frame_sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int figure = 0; figure < PHASE_COUNT; ++figure) b->Args({w, h, figure});
}

BENCHMARK(BM_GlFrame)->Apply(gl_frame_sizes)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SoftwareFrame)->Apply(gl_frame_sizes)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kaleidra::bench

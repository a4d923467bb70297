// The particles' share of a frame at 1920 x 1080: all twenty-five stepped and drawn with full
// rose trails (25 x 119 segments, as many segment glows, 25 head glows), off-screen. The clear
// of one frame is measured beside it as the floor to compare with.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/draw_list.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "particles/particle_drawing.h"
#include "particles/particle_reference.h"

namespace kaleidra {
namespace {

constexpr int BENCH_WIDTH = 1920;
constexpr int BENCH_HEIGHT = 1080;

struct ParticleScene {
  std::vector<MagicParticle> particles;
  Surface screen{BENCH_WIDTH, BENCH_HEIGHT, false};
  double time;

  explicit ParticleScene(double figure_time) : time(figure_time) {
    set_view_metrics(BENCH_WIDTH, BENCH_HEIGHT);
    rng().seed(1);
    particles.resize(25);
    // Enough steps to fill every trail to its limit.
    for (int frame = 0; frame < 130; ++frame)
      for (MagicParticle& p : particles) p.update(time);
    fill(screen, BACKGROUND);
  }
};

void report(benchmark::State& state, const ParticleScene& scene) {
  std::size_t segments = 0;
  for (const MagicParticle& p : scene.particles) segments += p.trail_positions.size() - 1;
  // One iteration is one frame, so Time is the time per frame.
  state.counters["segments"] = static_cast<double>(segments);
}

// One frame's particle work as the run does it: each particle stepped, then drawn. The screen
// is not cleared between frames; what lies under a glow does not change its cost.
void BM_ParticlesFrame(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    for (MagicParticle& p : scene.particles) {
      p.update(scene.time);
      p.draw(scene.screen);
    }
    benchmark::DoNotOptimize(scene.screen.data());
  }
  report(state, scene);
}
// 60 s: the rose, longest trails (120) and widest lines; 30 s the ring, 85 s the torus knot.
BENCHMARK(BM_ParticlesFrame)->Arg(60)->Arg(30)->Arg(85)->Unit(benchmark::kMicrosecond);

// The same frame by the plain path: a cleared scratch surface, filled circles and one alpha
// blit per glow.
void BM_ParticlesFrameReference(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    for (MagicParticle& p : scene.particles) {
      p.update(scene.time);
      draw_reference(p, scene.screen);
    }
    benchmark::DoNotOptimize(scene.screen.data());
  }
  report(state, scene);
}
BENCHMARK(BM_ParticlesFrameReference)->Arg(60)->Unit(benchmark::kMicrosecond);

// The parts of the frame apart: stepping alone, and drawing alone from a fixed state.
void BM_ParticlesStepOnly(benchmark::State& state) {
  ParticleScene scene(60.0);
  for (auto _ : state) {
    for (MagicParticle& p : scene.particles) p.update(scene.time);
    benchmark::DoNotOptimize(scene.particles.data());
  }
  report(state, scene);
}
BENCHMARK(BM_ParticlesStepOnly)->Unit(benchmark::kMicrosecond);

void BM_ParticlesDrawOnly(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    for (const MagicParticle& p : scene.particles) p.draw(scene.screen);
    benchmark::DoNotOptimize(scene.screen.data());
  }
  report(state, scene);
}
BENCHMARK(BM_ParticlesDrawOnly)->Arg(60)->Arg(30)->Unit(benchmark::kMicrosecond);

// The lines alone, without any glow: what the raster layer's wide lines cost the frame.
void BM_ParticlesLinesOnly(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    for (const MagicParticle& p : scene.particles)
      for (std::size_t i = 0; i + 1 < p.trail_positions.size(); ++i)
        if (const auto seg = trail_segment(p, i)) draw_line(scene.screen, seg->color, seg->start, seg->end, seg->line_width);
    benchmark::DoNotOptimize(scene.screen.data());
  }
  report(state, scene);
}
BENCHMARK(BM_ParticlesLinesOnly)->Arg(60)->Arg(30)->Unit(benchmark::kMicrosecond);

// The glows alone: every segment glow and the head glows, blended straight onto the screen.
void BM_ParticlesGlowsOnly(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    for (const MagicParticle& p : scene.particles) {
      for (std::size_t i = 0; i + 1 < p.trail_positions.size(); ++i)
        if (const auto seg = trail_segment(p, i); seg && seg->glow) blend_glow(scene.screen, *seg->glow);
      blend_glow(scene.screen, head_glow(p));
    }
    benchmark::DoNotOptimize(scene.screen.data());
  }
  report(state, scene);
}
BENCHMARK(BM_ParticlesGlowsOnly)->Arg(60)->Arg(30)->Unit(benchmark::kMicrosecond);

// What the GL renderer's frame asks of the particles beyond their step: the twenty-five
// described into a list, as Scene::describe does (no step: the trails stay as they are).
void BM_ParticlesDescribe(benchmark::State& state) {
  ParticleScene scene(static_cast<double>(state.range(0)));
  DrawList list;
  list.reserve_quads(scene.particles.size() * (2 * (MAX_TRAIL_LENGTH + 1) + 1));
  for (auto _ : state) {
    list.clear();
    for (const MagicParticle& p : scene.particles) describe(p, list);
    benchmark::DoNotOptimize(list.quads().data());
  }
  report(state, scene);
  state.counters["quads"] = static_cast<double>(list.quads().size());
}
BENCHMARK(BM_ParticlesDescribe)->Arg(10)->Arg(30)->Arg(60)->Arg(85)->Unit(benchmark::kMicrosecond);

// The floor: one clear of a 1920 x 1080 screen.
void BM_ParticlesScreenClear(benchmark::State& state) {
  Surface screen(BENCH_WIDTH, BENCH_HEIGHT, false);
  for (auto _ : state) {
    fill(screen, BACKGROUND);
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_ParticlesScreenClear)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kaleidra

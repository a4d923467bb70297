// The prism's frame off-screen at 1080p and 4K through each camera preset: draw (the block
// painter) beside the plain texture-mask-blit path; prepare_draw alone, the part that stays on
// one thread when several paint the bands, and prepare_draw with eight bands painted one after
// the other, which shows what cutting a frame into bands costs; and the floor every frame pays
// anyway, clearing and copying one screen. Each iteration is one frame: the preset turns by one
// frame's worth and the time moves on by 1/60 s, as in the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/camera_rig.h"
#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "prism/heptagonal_prism.h"
#include "prism/prism_reference.h"

namespace kaleidra {
namespace {

enum class Path { draw, reference, prepare, eight_bands };

constexpr int BANDS = 8;

void prism_frame(benchmark::State& state, Path path, double start_seconds = 0.0) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int preset = static_cast<int>(state.range(2));
  set_view_metrics(width, height);
  rng().seed(1);
  HeptagonalPrism prism;
  Surface screen(width, height, false);
  fill(screen, Rgba(BACKGROUND));
  CameraPose pose = generate_distinct_cameras()[static_cast<std::size_t>(preset)];
  double time_value = start_seconds;
  int faces_drawn = 0;
  std::array<Surface, BANDS> bands;
  for (int b = 0; b < BANDS; ++b) {
    bands[static_cast<std::size_t>(b)] = Surface::wrap(screen.data(), width, height, screen.pitch(), false);
    bands[static_cast<std::size_t>(b)].set_row_window(height * b / BANDS, height * (b + 1) / BANDS);
  }
  PrismPaintScratch scratch;
  for (auto _ : state) {
    pose.camera_angle = {pose.camera_angle[0] + 0.02 * 0.7, pose.camera_angle[1] + 0.02 * 1.2,
                         pose.camera_angle[2] + 0.02 * 0.4};
    time_value += 1.0 / 60.0;
    // Drawn over the frame before: the work does not depend on what the screen shows.
    switch (path) {
      case Path::draw: prism.draw(screen, pose.camera_pos, pose.camera_angle, time_value); break;
      case Path::reference: draw_reference(prism, screen, pose.camera_pos, pose.camera_angle, time_value); break;
      case Path::prepare: prism.prepare_draw(pose.camera_pos, pose.camera_angle, time_value); break;
      case Path::eight_bands:
        prism.prepare_draw(pose.camera_pos, pose.camera_angle, time_value);
        for (Surface& band : bands) prism.paint(band, scratch);
        break;
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  for (const PlannedFace& f : prism.plan_draw(pose.camera_pos, pose.camera_angle).faces) faces_drawn += f.drawn;
  state.counters["faces"] = faces_drawn;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " preset " + std::to_string(preset));
  reset_view_metrics();
}

void BM_prism_draw(benchmark::State& state) { prism_frame(state, Path::draw); }
void BM_prism_draw_reference(benchmark::State& state) { prism_frame(state, Path::reference); }
void BM_prism_prepare(benchmark::State& state) { prism_frame(state, Path::prepare); }
void BM_prism_eight_bands(benchmark::State& state) { prism_frame(state, Path::eight_bands); }
// The same frames a day into the run (the fourth argument, in hours), where the colour waves'
// angles have grown to over a hundred thousand radians: a screen left on overnight.
void BM_prism_draw_later(benchmark::State& state) {
  prism_frame(state, Path::draw, static_cast<double>(state.range(3)) * 3600.0);
}

// What no renderer beats: one clear and one copy of the whole screen.
void BM_frame_clear_and_copy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Surface screen(width, height, false);
  Surface shown(width, height, false);
  for (auto _ : state) {
    fill(screen, Rgba(BACKGROUND));
    std::copy_n(screen.data(), static_cast<std::size_t>(width) * height, shown.data());
    benchmark::DoNotOptimize(shown.data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void displays_and_presets(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int preset = 0; preset < 3; ++preset) b->Args({w, h, preset});
}

BENCHMARK(BM_prism_draw)->Apply(displays_and_presets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prism_draw_reference)->Apply(displays_and_presets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prism_prepare)->Apply(displays_and_presets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prism_eight_bands)->Apply(displays_and_presets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prism_draw_later)
    ->Args({1920, 1080, 0, 24})
    ->Args({3840, 2160, 0, 24})
    ->Args({3840, 2160, 0, 24 * 365})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_clear_and_copy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kaleidra

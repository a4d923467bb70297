// What a frame nobody sees costs: the scene stepped as advance steps it (the prism's frame
// prepared with every block's draw kept) and as advance_unseen steps it (the same draws
// skipped), at both screen sizes; and the generator moving past a 4K frame's block draws
// written out, or skipped.
//
// BM_frame_draws_kept and BM_frame_draws_skipped: the generator alone over as many numbers as
// the scene's frames draw at that size (counted from the scene itself, on average over frames
// through every figure), kept as the lit frame keeps them (one bit a block, packed) or
// skipped as a dark frame skips them. Every frame has to make these draws, in this order, so
// core_pct_at_60fps is a floor under the whole frame's own work at that size that no change
// elsewhere can go below on this processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/scene.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "particles/magic_particle.h"

namespace kaleidra {
namespace {

class StillClock final : public Clock {
 public:
  double now() override { return time; }
  void sleep(double seconds) override { time += seconds; }
  double time = 0.0;
};

template <bool UNSEEN>
void BM_dark_frame(benchmark::State& state) {
  reset_view_metrics();
  set_view_metrics(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  rng().seed(1);
  StillClock clock;
  Scene scene(clock);
  int frame = 0;
  for (auto _ : state) {
    clock.time = frame / 60.0;
    scene.camera_cycle_step();
    const CameraPose pose = UNSEEN ? scene.advance_unseen(frame / 60.0) : scene.advance(frame / 60.0);
    benchmark::DoNotOptimize(pose);
    ++frame;
  }
  reset_view_metrics();
}

constexpr int BLOCK_DRAWS = 80'000;  // about the blocks of a 4K frame

void BM_random_bits_kept(benchmark::State& state) {
  Random r;
  r.seed(1);
  std::vector<std::uint8_t> bits(BLOCK_DRAWS);
  for (auto _ : state) {
    r.random_bits(bits.data(), bits.size());
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * BLOCK_DRAWS);
}

void BM_random_bits_skipped(benchmark::State& state) {
  Random r;
  r.seed(1);
  for (auto _ : state) {
    r.skip_bits(BLOCK_DRAWS);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BLOCK_DRAWS);
}

// How many numbers the generator gives between `before` and `after` (which must lie ahead of
// it): `before` is stepped a number at a time until it stands where `after` does, at the same
// place in a block with the same numbers next.
std::size_t draws_between(Random before, Random after) {
  const auto same_next = [](Random a, Random b) {
    for (int k = 0; k < 4; ++k)
      if (a.engine()() != b.engine()()) return false;
    return true;
  };
  std::size_t n = 0;
  while (before.engine().available() != after.engine().available() || !same_next(before, after)) {
    before.engine()();
    ++n;
  }
  return n;
}

// The numbers a frame draws at the benchmark's size, on average over frames every half second
// through the whole cycle of figures.
std::size_t draws_a_frame(int width, int height) {
  reset_view_metrics();
  set_view_metrics(width, height);
  rng().seed(1);
  StillClock clock;
  Scene scene(clock);
  std::size_t total = 0, frames = 0;
  for (double t = 1.0; t < PHASE_COUNT * FIGURE_SECONDS; t += 0.5, ++frames) {
    clock.time = t;
    const Random before = rng();
    scene.camera_cycle_step();
    benchmark::DoNotOptimize(scene.advance(t));
    total += draws_between(before, rng());
  }
  reset_view_metrics();
  return total / frames;
}

template <bool SKIPPED>
void BM_frame_draws(benchmark::State& state) {
  const std::size_t draws = draws_a_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Random r;
  r.seed(1);
  std::vector<std::uint64_t> words(draws / 64 + 1);
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if constexpr (SKIPPED) {
      r.skip_bits(draws);
      benchmark::ClobberMemory();
    } else {
      r.random_bits_packed(words.data(), draws);
      benchmark::DoNotOptimize(words.data());
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  const double median_us = us.empty() ? 0.0 : us[us.size() / 2];
  state.counters["draws"] = static_cast<double>(draws);
  state.counters["frame_us"] = median_us;
  // 60 frames a second of median_us each, as a percentage of one core.
  state.counters["core_pct_at_60fps"] = median_us * 60.0 / 1e6 * 100.0;
}

BENCHMARK(BM_dark_frame<false>)->Name("BM_dark_frame_advance")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dark_frame<true>)->Name("BM_dark_frame_advance_unseen")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_kept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_skipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_draws<false>)->Name("BM_frame_draws_kept")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_draws<true>)->Name("BM_frame_draws_skipped")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kaleidra

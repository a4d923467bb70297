// What a frame nobody sees costs: the scene stepped as advance steps it (the prism's frame
// prepared with every block's draw kept) and as advance_unseen steps it (the same draws
// skipped), at both screen sizes; and the generator moving past a 4K frame's block draws
// written out, or skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/scene.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"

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

BENCHMARK(BM_dark_frame<false>)->Name("BM_dark_frame_advance")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dark_frame<true>)->Name("BM_dark_frame_advance_unseen")->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_kept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_skipped)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kaleidra

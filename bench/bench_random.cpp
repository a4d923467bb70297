// The generator's cost per number: the standard library's MT19937-64 beside ours in each of its
// ways, and the painter's seam bits one call at a time and as one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/random.h"
#include "app/kernels.h"
#include "core/cpu.h"

namespace kaleidra {
namespace {

constexpr int NUMBERS = 80'000;  // about the blocks of a 4K frame
constexpr const char* LANE_NAMES[] = {"scalar", "sse2", "avx2", "avx512"};

void BM_random_standard_engine(benchmark::State& state) {
  std::mt19937_64 engine(1);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (int i = 0; i < NUMBERS; ++i) sum += engine();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * NUMBERS);
}

void BM_random_engine(benchmark::State& state) {
  const auto lanes = static_cast<cpu::Isa>(state.range(0));
  if (init_kernels(KernelCap{lanes}).random != lanes) {
    init_kernels();
    state.SkipWithError("not on this processor");
    return;
  }
  Mt19937_64 engine(1);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (int i = 0; i < NUMBERS; ++i) sum += engine();
    benchmark::DoNotOptimize(sum);
  }
  init_kernels();
  state.SetItemsProcessed(state.iterations() * NUMBERS);
  state.SetLabel(LANE_NAMES[state.range(0)]);
}

void BM_random_bit_calls(benchmark::State& state) {
  Random r;
  r.seed(1);
  std::vector<std::uint8_t> bits(NUMBERS);
  for (auto _ : state) {
    for (auto& b : bits) b = static_cast<std::uint8_t>(r.random_bit());
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * NUMBERS);
}

void BM_random_bits_run(benchmark::State& state) {
  Random r;
  r.seed(1);
  std::vector<std::uint8_t> bits(NUMBERS);
  for (auto _ : state) {
    r.random_bits(bits.data(), bits.size());
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * NUMBERS);
}

// The same numbers a bit each, as a frame prepared for the GL renderer draws its seams, in each
// way of working out the blocks.
void BM_random_bits_packed_run(benchmark::State& state) {
  const auto lanes = static_cast<cpu::Isa>(state.range(0));
  if (init_kernels(KernelCap{lanes}).random != lanes) {
    init_kernels();
    state.SkipWithError("not on this processor");
    return;
  }
  Random r;
  r.seed(1);
  std::vector<std::uint64_t> words((NUMBERS + 63) / 64);
  for (auto _ : state) {
    r.random_bits_packed(words.data(), NUMBERS);
    benchmark::DoNotOptimize(words.data());
  }
  init_kernels();
  state.SetItemsProcessed(state.iterations() * NUMBERS);
  state.SetLabel(LANE_NAMES[state.range(0)]);
}

BENCHMARK(BM_random_standard_engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_engine)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bit_calls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_run)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_random_bits_packed_run)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kaleidra

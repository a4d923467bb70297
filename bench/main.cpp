// kaleidra_bench: the Google Benchmark suites, then the whole-scene frame against the floor.
//
//   kaleidra_bench                      every benchmark, then the frame_to_floor lines
//   kaleidra_bench --frame-floor-only   only the frame_to_floor and allocs_per_frame lines
//   kaleidra_bench --benchmark_filter=RE  (any Google Benchmark flag) then the frame lines
//   kaleidra_bench --no-frame-floor ...   the benchmarks alone: a quick look at one of them
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/kernels.h"
#include "bench/frame_floor.h"

int main(int argc, char** argv) {
  kaleidra::init_kernels();
  bool only_frame = false;
  bool frame = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--frame-floor-only") == 0) {
      only_frame = true;
      continue;
    }
    if (i > 0 && std::strcmp(argv[i], "--no-frame-floor") == 0) {
      frame = false;
      continue;
    }
    args.push_back(argv[i]);
  }
  if (!only_frame) {
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  return frame ? kaleidra::bench::run_frame_floor() : 0;
}

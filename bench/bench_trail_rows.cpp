// Where a frame's trail lines spend their time, figure by figure at 1920 x 1080: the lines of one
// frame drawn again and again, beside the very same row stores alone, once at the rows the
// lines write and once squeezed onto eight rows that stay in the first-level cache. The three
// counters per row show how much of a line's cost is its arithmetic and how much waiting for
// the screen's memory: a trail's rows lie a screen's width apart, each on a cache line of its
// own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/color.h"
#include "core/cpu.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "gfx/line_geometry.h"
#include "gfx/raster_reference.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "particles/particle_drawing.h"

#if KALEIDRA_X86_VECTORS
#include <immintrin.h>
#endif

namespace kaleidra {
namespace {

constexpr int TRAIL_W = 1920;
constexpr int TRAIL_H = 1080;

struct TrailLine {
  PointF start, end;
  int width;
  Rgba color;
};

// One run of a line on one row: what a row store writes.
struct RowRun {
  int y, x, n;
};

// One frame's trail lines in the order the frame draws them, with full trails, at a moment of
// the run (seconds: 10 the sway, 35 the ring, 60 the rose, 85 the torus knot, 110 the sphere).
struct TrailFrame {
  std::vector<TrailLine> lines;
  std::vector<TrailLine> row_lines;  // those cut into rows (thin shallow lines go by columns)
  std::vector<RowRun> runs;          // of the row lines
  std::int64_t slices = 0;   // rows, or columns, of every line
  std::int64_t pixels = 0;   // the lines' pixel stores
  std::int64_t distinct = 0;  // the pixels they cover

  explicit TrailFrame(double seconds) {
    set_view_metrics(TRAIL_W, TRAIL_H);
    rng().seed(1);
    std::vector<MagicParticle> particles(25);
    for (int frame = 0; frame < 130; ++frame)
      for (MagicParticle& p : particles) p.update(seconds + frame / 60.0);
    const Surface shape(TRAIL_W, TRAIL_H, false);
    std::vector<bool> covered(static_cast<std::size_t>(TRAIL_W) * TRAIL_H);
    for (const MagicParticle& p : particles) {
      for (std::size_t i = 0; i + 1 < p.trail_positions.size(); ++i) {
        const std::optional<TrailSegment> seg = trail_segment(p, i);
        if (!seg) continue;
        lines.push_back({seg->start, seg->end, seg->line_width, seg->color});
        raster_detail::LineGeometry g;
        if (!raster_detail::line_geometry(shape, seg->start, seg->end, seg->line_width, g)) continue;
        if (!g.by_columns) row_lines.push_back(lines.back());
        const int major = g.by_columns ? TRAIL_W : TRAIL_H, minor = g.by_columns ? TRAIL_H : TRAIL_W;
        for (int s = 0; s < major; ++s) {
          std::int64_t lo, hi;
          if (!reference::line_slice(g, s, minor, lo, hi)) continue;
          ++slices;
          pixels += hi - lo + 1;
          for (std::int64_t m = lo; m <= hi; ++m) {
            const std::int64_t x = g.by_columns ? s : m, y = g.by_columns ? m : s;
            covered[static_cast<std::size_t>(y * TRAIL_W + x)] = true;
          }
          if (!g.by_columns) runs.push_back({s, static_cast<int>(lo), static_cast<int>(hi - lo + 1)});
        }
      }
    }
    distinct = std::count(covered.begin(), covered.end(), true);
    reset_view_metrics();
  }
};

const TrailFrame& trail_frame(double seconds) {
  static std::deque<std::pair<double, TrailFrame>> frames;
  for (const auto& [at, frame] : frames)
    if (at == seconds) return frame;
  frames.emplace_back(seconds, TrailFrame(seconds));
  return frames.back().second;
}

// The count, and the time per item (shown in seconds with an SI prefix: 12.3n is 12.3 ns).
void per_item(benchmark::State& state, const char* name, std::int64_t items) {
  state.counters[name] = static_cast<double>(items);
  state.counters["s_each"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A run stored as the line kernels store it where the processor has AVX2: up to eight pixels
// as one store of eight under a mask, either a masked store or a load, a blend and a plain
// store (raster_detail::EightStores); otherwise, and for longer runs, pixel by pixel.
#if KALEIDRA_X86_VECTORS
template <bool BLEND>
__attribute__((target(KALEIDRA_TARGET_AVX2))) void store_runs_avx2(Surface& screen, const std::vector<RowRun>& runs, int row_mask,
                                                     uint32_t value) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  for (const RowRun& r : runs) {
    uint32_t* p = screen.row(r.y & row_mask) + r.x;
    if (r.n <= 8 && r.x <= screen.width() - 8) {
      const __m256i on = _mm256_cmpgt_epi32(_mm256_set1_epi32(r.n), lanes);
      if constexpr (BLEND) {
        __m256i* q = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), v, on));
      } else {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), on, v);
      }
    } else {
      std::fill_n(p, r.n, value);
    }
  }
}
#endif

void store_runs(Surface& screen, const std::vector<RowRun>& runs, int row_mask, uint32_t value, bool blend) {
#if KALEIDRA_X86_VECTORS
  if (cpu::has(cpu::Isa::Avx2)) {
    if (blend)
      store_runs_avx2<true>(screen, runs, row_mask, value);
    else
      store_runs_avx2<false>(screen, runs, row_mask, value);
    return;
  }
#else
  (void)blend;
#endif
  for (const RowRun& r : runs) std::fill_n(screen.row(r.y & row_mask) + r.x, r.n, value);
}

// One moment in each figure, and microseconds.
void each_figure(benchmark::internal::Benchmark* b) {
  for (const int seconds : {10, 35, 60, 85, 110}) b->Arg(seconds);
  b->Unit(benchmark::kMicrosecond);
}

// Lines of the frame drawn as the particles draw them, again and again.
void time_lines(benchmark::State& state, const std::vector<TrailLine>& lines) {
  Surface screen(TRAIL_W, TRAIL_H, false);
  fill(screen, BACKGROUND);
  for (auto _ : state) {
    for (const TrailLine& l : lines) draw_line(screen, l.color, l.start, l.end, l.width);
    benchmark::DoNotOptimize(screen.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

// All the frame's trail lines.
void BM_TrailLines(benchmark::State& state) {
  const TrailFrame& frame = trail_frame(static_cast<double>(state.range(0)));
  time_lines(state, frame.lines);
  // Each pixel is written pixels / distinct times over.
  state.counters["pixels"] = static_cast<double>(frame.pixels);
  state.counters["distinct"] = static_cast<double>(frame.distinct);
  per_item(state, "slices", frame.slices);
}
BENCHMARK(BM_TrailLines)->Apply(each_figure);

// Only the lines cut into rows: per run, to set beside their stores alone.
void BM_TrailRowLines(benchmark::State& state) {
  const TrailFrame& frame = trail_frame(static_cast<double>(state.range(0)));
  time_lines(state, frame.row_lines);
  per_item(state, "runs", static_cast<std::int64_t>(frame.runs.size()));
}
BENCHMARK(BM_TrailRowLines)->Apply(each_figure);

// The row runs of those lines alone (without the thin shallow ones, which go by columns), in
// the same order, with nothing worked out: at the places the lines write (a row mask of all
// ones), or crowded onto eight rows (mask 7), where the memory is out of the way; masked stores
// or blended ones.
void time_row_stores(benchmark::State& state, int row_mask, bool blend) {
  const TrailFrame& frame = trail_frame(static_cast<double>(state.range(0)));
  Surface screen(TRAIL_W, TRAIL_H, false);
  uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    store_runs(screen, frame.runs, row_mask, value, blend);
    benchmark::DoNotOptimize(screen.data());
  }
  per_item(state, "runs", static_cast<std::int64_t>(frame.runs.size()));
}

void BM_TrailRowStores(benchmark::State& state) { time_row_stores(state, ~0, false); }
BENCHMARK(BM_TrailRowStores)->Apply(each_figure);

void BM_TrailRowStoresCached(benchmark::State& state) { time_row_stores(state, 7, false); }
BENCHMARK(BM_TrailRowStoresCached)->Apply(each_figure);

void BM_TrailRowStoresBlended(benchmark::State& state) { time_row_stores(state, ~0, true); }
BENCHMARK(BM_TrailRowStoresBlended)->Apply(each_figure);

void BM_TrailRowStoresBlendedCached(benchmark::State& state) { time_row_stores(state, 7, true); }
BENCHMARK(BM_TrailRowStoresBlendedCached)->Apply(each_figure);

}  // namespace
}  // namespace kaleidra

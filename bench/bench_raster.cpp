// Raster costs at the sizes a frame uses. Compare against BM_RasterFrameClear / BM_RasterFrameCopy: the
// cost of touching every pixel of a 1080p frame once, which no drawing can beat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/geometry.h"
#include "gfx/raster.h"
#include "gfx/line_geometry.h"
#include "gfx/surface.h"

namespace kaleidra {
namespace {

constexpr int FRAME_W = 1920;
constexpr int FRAME_H = 1080;

void BM_RasterFrameClear(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  for (auto _ : state) {
    fill(screen, Rgba(8, 12, 24));
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_W * FRAME_H);
}
BENCHMARK(BM_RasterFrameClear);

void BM_RasterFrameCopy(benchmark::State& state) {
  Surface a(FRAME_W, FRAME_H, false);
  Surface b(FRAME_W, FRAME_H, false);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), sizeof(std::uint32_t) * FRAME_W * FRAME_H);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_W * FRAME_H);
}
BENCHMARK(BM_RasterFrameCopy);

// The head glow of a particle: three rings and a core on a 24 x 24 RGBA surface.
void compose_glow(Surface& glow) {
  glow.reset(24, 24);
  fill_circle(glow, Rgba(120, 200, 255, 100), 12, 12, 12);
  fill_circle(glow, Rgba(120, 200, 255, 70), 12, 12, 8);
  fill_circle(glow, Rgba(120, 200, 255, 40), 12, 12, 4);
  fill_circle(glow, Rgba(120, 200, 255, 220), 12, 12, 4);
}

void BM_RasterGlowCompose24(benchmark::State& state) {
  Surface glow;
  for (auto _ : state) {
    compose_glow(glow);
    benchmark::DoNotOptimize(glow.data());
  }
}
BENCHMARK(BM_RasterGlowCompose24);

void BM_RasterGlowBlit24(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  Surface glow;
  compose_glow(glow);
  double x = 0.3;
  for (auto _ : state) {
    blit_alpha(screen, glow, x, 500.7);
    x = x > 1800 ? 0.3 : x + 37.1;
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 24 * 24);
}
BENCHMARK(BM_RasterGlowBlit24);

// Trail-like segments: 25 random walks of 120 steps of up to 12 pixels, each segment starting
// where the last one ended, as the particles' trails do.
std::vector<std::pair<PointF, PointF>> trail_segments(int count) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> px(100.0, FRAME_W - 100.0), py(100.0, FRAME_H - 100.0), step(-12.0, 12.0);
  std::vector<std::pair<PointF, PointF>> segments;
  PointF a{px(gen), py(gen)};
  for (int i = 0; i < count; ++i) {
    if (i % 120 == 0) a = {px(gen), py(gen)};
    const PointF b{std::clamp(a.x + step(gen), 0.0, FRAME_W - 1.0), std::clamp(a.y + step(gen), 0.0, FRAME_H - 1.0)};
    segments.push_back({a, b});
    a = b;
  }
  return segments;
}

void BM_RasterLines3000(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Surface screen(FRAME_W, FRAME_H, false);
  const auto segments = trail_segments(3000);
  for (auto _ : state) {
    for (const auto& [a, b] : segments) draw_line(screen, Rgba(200, 120, 255), a, b, width);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_RasterLines3000)->Arg(1)->Arg(4)->Arg(13)->Unit(benchmark::kMicrosecond);

// The long lines of the sway's zigzag trails: steep ones 1 to 9 wide and about 130 rows on
// average, and thin shallow ones about 170 columns long, over and over the same middle of the
// screen.
std::vector<std::pair<PointF, PointF>> long_segments(int count, bool steep) {
  std::mt19937 gen(steep ? 5 : 6);
  std::uniform_real_distribution<double> px(500.0, FRAME_W - 500.0), py(250.0, FRAME_H - 250.0), run(40.0, 300.0),
      lean(-0.95, 0.95);
  std::vector<std::pair<PointF, PointF>> segments;
  for (int i = 0; i < count; ++i) {
    const PointF a{px(gen), py(gen)};
    const double major = run(gen) * (i % 2 == 0 ? 1.0 : -1.0) * (steep ? 0.75 : 1.0);
    const double minor = major * lean(gen);
    segments.push_back({a, steep ? PointF{a.x + minor, a.y + major} : PointF{a.x + major, a.y + minor}});
  }
  return segments;
}

void BM_RasterLinesSteep(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  const auto segments = long_segments(1000, true);
  for (auto _ : state) {
    int i = 0;
    for (const auto& [a, b] : segments) draw_line(screen, Rgba(200, 120, 255), a, b, 1 + i++ % 9);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RasterLinesSteep)->Unit(benchmark::kMicrosecond);

void BM_RasterLinesShallowThin(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  const auto segments = long_segments(560, false);
  for (auto _ : state) {
    for (const auto& [a, b] : segments) draw_line(screen, Rgba(200, 120, 255), a, b, 1);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 560);
}
BENCHMARK(BM_RasterLinesShallowThin)->Unit(benchmark::kMicrosecond);

// Lines of a few pixels, where the set-up of a line is most of its cost.
void BM_RasterLinesTiny(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> px(100.0, FRAME_W - 100.0), py(100.0, FRAME_H - 100.0), step(-3.0, 3.0);
  std::vector<std::pair<PointF, PointF>> segments;
  for (int i = 0; i < 3000; ++i) {
    const PointF a{px(gen), py(gen)};
    segments.push_back({a, PointF{a.x + step(gen), a.y + step(gen)}});
  }
  for (auto _ : state) {
    int i = 0;
    for (const auto& [a, b] : segments) draw_line(screen, Rgba(200, 120, 255), a, b, 1 + i++ % 4);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_RasterLinesTiny)->Unit(benchmark::kMicrosecond);

// Lines of a few pixels chained like a trail inside one small patch of the screen, so that the
// rows stay in cache and what is left is the cost of a line's set-up.
std::vector<std::pair<PointF, PointF>> tiny_chained_segments(int count) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> step(-3.0, 3.0);
  std::vector<std::pair<PointF, PointF>> segments;
  PointF a{900.0, 500.0};
  for (int i = 0; i < count; ++i) {
    const PointF b{std::clamp(a.x + step(gen), 860.0, 940.0), std::clamp(a.y + step(gen), 460.0, 540.0)};
    segments.push_back({a, b});
    a = b;
  }
  return segments;
}

void BM_RasterLinesTinyCached(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  const auto segments = tiny_chained_segments(3000);
  for (auto _ : state) {
    int i = 0;
    for (const auto& [a, b] : segments) draw_line(screen, Rgba(200, 120, 255), a, b, 1 + i++ % 4);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_RasterLinesTinyCached)->Unit(benchmark::kMicrosecond);

// A line's geometry alone: /0 the plain set-up the slice-by-slice path takes, /1 draw_line's.
void BM_RasterLineSetup(benchmark::State& state) {
  const Surface screen(FRAME_W, FRAME_H, false);
  const auto segments = tiny_chained_segments(3000);
  const bool fast = state.range(0) != 0;
  raster_detail::LineGeometry g;
  for (auto _ : state) {
    int i = 0;
    for (const auto& [a, b] : segments) {
      const int width = 1 + i++ % 4;
      const bool drawn = fast ? raster_detail::line_geometry_fast(screen, a, b, width, g)
                              : raster_detail::line_geometry(screen, a, b, width, g);
      benchmark::DoNotOptimize(drawn);
      benchmark::DoNotOptimize(g);
    }
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_RasterLineSetup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One frame's particle drawing at the stated load: 3000 lines of width 1-13 and 3000 glows of
// sides 2-38, each glow composed on a reused scratch surface and blitted.
void BM_RasterParticleLoad(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  Surface scratch;
  const auto segments = trail_segments(3000);
  for (auto _ : state) {
    int i = 0;
    for (const auto& [a, b] : segments) {
      const int width = 1 + i % 13;
      draw_line(screen, Rgba(200, 120, 255), a, b, width);
      const double g = 0.6 + (i % 90) * 0.1;  // glow size: surfaces 2 x 2 to 38 x 38
      const int side = static_cast<int>(g * 4);
      scratch.reset(side, side);
      fill_circle(scratch, Rgba(200, 120, 255, 40), static_cast<int>(g * 2), static_cast<int>(g * 2),
                  static_cast<int>(g * 2));
      blit_alpha(screen, scratch, a.x - g * 2, a.y - g * 2);
      ++i;
    }
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_RasterParticleLoad)->Unit(benchmark::kMillisecond);

std::vector<PointI> heptagon(int side) {
  std::vector<PointI> points;
  const double r = side / 2.0;
  for (int k = 0; k < 7; ++k) {
    const double t = 2.0 * 3.14159265358979323846 * k / 7.0;
    points.push_back({static_cast<int>(std::lround(r + r * std::sin(t))), static_cast<int>(std::lround(r - r * std::cos(t)))});
  }
  return points;
}

void BM_RasterHeptagon300(benchmark::State& state) {
  Surface mask(300, 300, true);
  const auto points = heptagon(300);
  for (auto _ : state) {
    fill_polygon(mask, Rgba(255, 255, 255, 255), points);
    benchmark::DoNotOptimize(mask.data());
  }
  state.SetItemsProcessed(state.iterations() * 300 * 300);
}
BENCHMARK(BM_RasterHeptagon300);

// The prism's texture-mask step: a heptagon mask (opaque white inside, transparent outside)
// multiplied onto a 400 x 400 texture, then the texture blitted onto the screen.
void BM_RasterMultiply400(benchmark::State& state) {
  Surface texture(400, 400, true);
  fill(texture, Rgba(90, 140, 210, 255));
  Surface mask(400, 400, true);
  fill_polygon(mask, Rgba(255, 255, 255, 255), heptagon(400));
  for (auto _ : state) {
    blit_multiply(texture, mask, 0, 0);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_RasterMultiply400);

void BM_RasterMultiply400General(benchmark::State& state) {
  // Every mask pixel neither white nor clear: the arithmetic path throughout.
  Surface texture(400, 400, true);
  fill(texture, Rgba(90, 140, 210, 255));
  Surface mask(400, 400, true);
  fill(mask, Rgba(200, 180, 160, 250));
  for (auto _ : state) {
    blit_multiply(texture, mask, 0, 0);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_RasterMultiply400General);

void BM_RasterFaceBlit400(benchmark::State& state) {
  Surface screen(FRAME_W, FRAME_H, false);
  Surface texture(400, 400, true);
  fill(texture, Rgba(90, 140, 210, 255));
  Surface mask(400, 400, true);
  fill_polygon(mask, Rgba(255, 255, 255, 255), heptagon(400));
  blit_multiply(texture, mask, 0, 0);
  for (auto _ : state) {
    blit_alpha(screen, texture, 700.0, 300.0);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_RasterFaceBlit400);

}  // namespace
}  // namespace kaleidra

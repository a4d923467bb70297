// What marking a frame's lines on the damage map costs, and how many tiles it marks: the clear
// of the next frame pays for every marked tile, so both figures matter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/geometry.h"
#include "gfx/damage.h"

namespace kaleidra {
namespace {

constexpr int FRAME_W = 1920;
constexpr int FRAME_H = 1080;
constexpr int CLEAR_TILE = 16;

struct Segment {
  PointF a, b;
  int width;
};

// A frame's worth of trail segments: random slants, lengths min_length..max_length, widths 1..9,
// a few reaching off the screen.
std::vector<Segment> segments(int count, double min_length, double max_length, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> x(-50.0, FRAME_W + 50.0), y(-50.0, FRAME_H + 50.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), length(min_length, max_length);
  std::uniform_int_distribution<int> width(1, 9);
  std::vector<Segment> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const PointF a{x(gen), y(gen)};
    const double t = angle(gen), l = length(gen);
    out.push_back({a, {a.x + l * std::cos(t), a.y + l * std::sin(t)}, width(gen)});
  }
  return out;
}

void mark_frame(benchmark::State& state, const std::vector<Segment>& lines) {
  DamageMap d(FRAME_W, FRAME_H, CLEAR_TILE);
  double tiles = 0.0;
  for (auto _ : state) {
    d.clear();
    for (const Segment& s : lines) d.mark_line(s.a, s.b, s.width);
    benchmark::DoNotOptimize(d);
    tiles = static_cast<double>(d.marked_tiles());
  }
  // Tiles a lone line marks, summed over the frame: the overlap of lines is left out.
  DamageMap one(FRAME_W, FRAME_H, CLEAR_TILE);
  double per_line = 0.0;
  for (const Segment& s : lines) {
    one.clear();
    one.mark_line(s.a, s.b, s.width);
    per_line += static_cast<double>(one.marked_tiles());
  }
  state.counters["tiles"] = tiles;
  state.counters["tiles_per_line"] = per_line / static_cast<double>(lines.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

// The sway figure: about 2300 segments a frame, many of them long slanted lines.
void BM_DamageMarkLongLines(benchmark::State& state) {
  static const std::vector<Segment> lines = segments(2300, 5.0, 200.0, 7);
  mark_frame(state, lines);
}
BENCHMARK(BM_DamageMarkLongLines);

// Ring, knot and sphere: segments only a few pixels long.
void BM_DamageMarkShortLines(benchmark::State& state) {
  static const std::vector<Segment> lines = segments(2700, 0.5, 8.0, 11);
  mark_frame(state, lines);
}
BENCHMARK(BM_DamageMarkShortLines);

// Glow boxes of a frame: small squares around segment points.
void BM_DamageMarkGlowBoxes(benchmark::State& state) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> x(-20, FRAME_W), y(-20, FRAME_H), size(4, 24);
  std::vector<Rect> boxes;
  for (int i = 0; i < 2400; ++i) {
    const int s = size(gen);
    boxes.push_back({x(gen), y(gen), s, s});
  }
  DamageMap d(FRAME_W, FRAME_H, CLEAR_TILE);
  for (auto _ : state) {
    d.clear();
    for (const Rect& r : boxes) d.mark(r);
    benchmark::DoNotOptimize(d);
  }
  state.counters["tiles"] = static_cast<double>(d.marked_tiles());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(boxes.size()));
}
BENCHMARK(BM_DamageMarkGlowBoxes);

}  // namespace
}  // namespace kaleidra

// Polygons: the non-zero winding rule row by row, from exact integer crossings of each edge.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/raster.h"
#include "gfx/raster_math.h"

namespace kaleidra {

using std::int64_t;
using std::uint32_t;
using raster_math::clamp_to_index;
using raster_math::clip_range;
using raster_math::fill_span;
using raster_math::floor_div;

namespace {

struct Edge {
  int64_t x_top, y_top;  // the end with the smaller y
  int64_t x_bottom, y_bottom;
  int winding;  // +1 when the outline runs downwards along it
};

struct Crossing {
  int64_t first_right;  // the first pixel whose sample lies right of the edge on this row
  int winding;
};

}  // namespace

void polygon_spans(std::span<const PointI> points, int width, int height, int row_begin, int row_end,
                   void (*span)(void* context, int y, int x0, int x1), void* context) {
  if (width <= 0 || height <= 0 || points.size() < 3) return;
  // Outlines of up to INLINE_EDGES points, every shape this program draws, need no heap memory:
  // the prism fills nine polygons a frame and should not allocate for them.
  constexpr std::size_t INLINE_EDGES = 16;
  Edge inline_edges[INLINE_EDGES];
  Crossing inline_crossings[INLINE_EDGES];
  std::vector<Edge> heap_edges;
  std::vector<Crossing> heap_crossings;
  Edge* edges = inline_edges;
  Crossing* crossings = inline_crossings;
  if (points.size() > INLINE_EDGES) {
    heap_edges.resize(points.size());
    heap_crossings.resize(points.size());
    edges = heap_edges.data();
    crossings = heap_crossings.data();
  }
  std::size_t edge_count = 0;
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  bool small = width <= (1 << 28) && height <= (1 << 28);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointI a = points[i];
    const PointI b = points[(i + 1) % points.size()];
    ymin = std::min<int64_t>(ymin, a.y);
    ymax = std::max<int64_t>(ymax, a.y);
    constexpr int LIMIT = 1 << 28;
    small = small && a.x >= -LIMIT && a.x <= LIMIT && a.y >= -LIMIT && a.y <= LIMIT;
    if (a.y == b.y) continue;  // a row's centre never lies on a horizontal edge
    if (a.y < b.y) {
      edges[edge_count++] = Edge{a.x, a.y, b.x, b.y, +1};
    } else {
      edges[edge_count++] = Edge{b.x, b.y, a.x, a.y, -1};
    }
  }
  int64_t row0, row1;
  if (edge_count == 0 || !clip_range(ymin, ymax, height, row0, row1)) return;
  row0 = std::max<int64_t>(row0, row_begin);
  row1 = std::min<int64_t>(row1, row_end);
  for (int64_t y = row0; y < row1; ++y) {
    std::size_t crossing_count = 0;
    const int64_t twice_centre = 2 * y + 1;
    for (std::size_t i = 0; i < edge_count; ++i) {
      const Edge& e = edges[i];
      if (y < e.y_top || y >= e.y_bottom) continue;
      // Crossing c = x_top + (Y - y_top) dx / dy at the row's centre Y; the pixels right of
      // it start at floor(c - 0.5) + 1 (a centre exactly on c counts as left of it).
      const int64_t dy = e.y_bottom - e.y_top;
      const int64_t dx = e.x_bottom - e.x_top;
      int64_t first;
      if (small) {
        const int64_t num = (2 * e.x_top - 1) * dy + (twice_centre - 2 * e.y_top) * dx;  // (2c - 1) dy
        first = floor_div(num, 2 * dy) + 1;
      } else {
        const double c = static_cast<double>(e.x_top) +
                         (static_cast<double>(twice_centre - 2 * e.y_top) * 0.5) * static_cast<double>(dx) /
                             static_cast<double>(dy);
        first = clamp_to_index(std::floor(c - 0.5)) + 1;
      }
      crossings[crossing_count++] = Crossing{first, e.winding};
    }
    std::sort(crossings, crossings + crossing_count,
              [](const Crossing& a, const Crossing& b) { return a.first_right < b.first_right; });
    int winding = 0;
    int64_t span_start = 0;
    for (std::size_t i = 0; i < crossing_count; ++i) {
      const Crossing& c = crossings[i];
      const int before = winding;
      winding += c.winding;
      if (before == 0 && winding != 0) {
        span_start = c.first_right;
      } else if (before != 0 && winding == 0) {
        int64_t x0, x1;
        if (clip_range(span_start, c.first_right, width, x0, x1))
          span(context, static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1));
      }
    }
  }
}

void fill_polygon(Surface& target, Rgba color, std::span<const PointI> points) {
  if (target.empty()) return;
  const uint32_t v = target.pixel_value(color);
  polygon_spans(points, target.width(), target.height(),
                [&](int y, int x0, int x1) { fill_span(target.row(y), x0, x1, v); });
}

}  // namespace kaleidra

// Face outlines that part renderers whose coverage rules differ, for tests that hold a renderer
// to polygon_spans pixel for pixel: folded outlines (the thin bow-ties of faces seen nearly
// edge-on), edges whose slope makes pixel centres fall exactly on them (45° edges tie on every
// row), edges thousands of rows tall, points off the screen, far off it, and more points than a
// prism face has. Each outline comes with the box the prism would give it: its points' bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace kaleidra::testing {

struct FaceOutline {
  std::string kind;
  std::vector<PointI> points;
  Rect box;
};

inline Rect bounds_of(const std::vector<PointI>& points) {
  int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (const PointI& p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// `per_kind` outlines of each kind (fewer of the few fixed ones) for a width × height screen.
inline std::vector<FaceOutline> face_outlines(int width, int height, int per_kind, std::uint32_t seed = 1) {
  std::mt19937 generator(seed);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(generator); };
  std::vector<FaceOutline> out;
  const auto add = [&](const char* kind, std::vector<PointI> points) {
    const Rect box = bounds_of(points);
    out.push_back(FaceOutline{kind, std::move(points), box});
  };

  // A face of the prism seen nearly edge-on at 1024 × 768, whose rounded points fold: moved
  // to this screen (a whole-pixel move changes no pixel's place relative to the outline).
  {
    const int dx = width / 2 - 552, dy = height / 2 - 332;
    add("the folded face seen edge-on",
        {{578 + dx, 372 + dy}, {571 + dx, 362 + dy}, {526 + dx, 293 + dy}, {537 + dx, 310 + dy}});
  }
  for (int n = 0; n < per_kind; ++n) {
    // Any 3 to 8 points in and around the screen: convex, folded, self-crossing.
    std::vector<PointI> points(static_cast<std::size_t>(uniform(3, 8)));
    for (PointI& p : points) p = PointI{uniform(-6, width + 6), uniform(-6, height + 6)};
    add("random", points);
  }
  for (int n = 0; n < per_kind; ++n) {
    // Four points near a line, in an order that may fold: a thin bow-tie.
    const int ax = uniform(0, width), ay = uniform(0, height), bx = uniform(0, width), by = uniform(0, height);
    std::vector<PointI> points;
    for (const double t : {1.0, 0.85, 0.0, 0.2}) {
      points.push_back(PointI{static_cast<int>(ax + t * (bx - ax)) + uniform(-1, 1),
                              static_cast<int>(ay + t * (by - ay)) + uniform(-1, 1)});
    }
    if (n % 2 == 1) std::swap(points[1], points[2]);
    add("bow-tie", points);
  }
  for (int n = 0; n < per_kind; ++n) {
    // Edges of slope m / k with k and m odd: every m-th row's centre lies on the edge (every row
    // for 45°). A diamond or a zigzag of them.
    const int k = 2 * uniform(0, 3) + 1, m = 2 * uniform(0, 3) + 1, t = 2 * uniform(1, 5) + 1;
    const int cx = uniform(0, width), cy = uniform(0, height);
    const int sx = k * t, sy = m * t;
    if (n % 2 == 0) {
      add("ties: diamond", {{cx, cy - sy}, {cx + sx, cy}, {cx, cy + sy}, {cx - sx, cy}});
    } else {
      add("ties: zigzag",
          {{cx - sx, cy - sy}, {cx, cy}, {cx + sx, cy - sy}, {cx + sx, cy + sy}, {cx, cy + 2 * sy}, {cx - sx, cy + sy}});
    }
  }
  for (int n = 0; n < per_kind; ++n) {
    // Edges up to the whole reach of a face record, 32,768 rows tall, crossing the screen; with
    // odd run and rise some of their centres tie, and their products are the largest there are.
    const int reach = 1 << 14;
    const int top = -reach + uniform(0, 64), bottom = reach - uniform(0, 64);
    const int x = uniform(0, width), run = 2 * uniform(0, 8) + 1;
    const int wide = uniform(1, width);
    if (n % 3 == 0) {
      add("tall", {{x, top}, {x + wide, top}, {x + wide + run, bottom}, {x + run, bottom}});
    } else if (n % 3 == 1) {
      // 45°, nearly from corner to corner of the reach, through the screen.
      const int shift = uniform(0, height);
      add("tall: long diagonal", {{-reach, -reach + shift}, {reach - 1 - shift, reach - 1}, {-reach, reach - 1}});
    } else {
      std::vector<PointI> points(static_cast<std::size_t>(uniform(3, 8)));
      for (PointI& p : points) p = PointI{uniform(-reach, reach), uniform(-reach, reach)};
      add("tall: anywhere in reach", points);
    }
  }
  for (int n = 0; n < per_kind; ++n) {
    // Points past the record's reach, and outlines of more points than it holds.
    if (n % 2 == 0) {
      const int far = uniform(1 << 14, 1 << 22);
      add("far", {{-far, uniform(0, height)}, {uniform(0, width), -far}, {far, uniform(0, height)},
                  {uniform(0, width), height + far / 3}});
    } else {
      std::vector<PointI> points(static_cast<std::size_t>(uniform(9, 14)));
      for (PointI& p : points) p = PointI{uniform(-6, width + 6), uniform(-6, height + 6)};
      add("many points", points);
    }
  }
  return out;
}

}  // namespace kaleidra::testing

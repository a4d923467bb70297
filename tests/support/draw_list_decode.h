// A DrawList's quads read back as the lines and glows they were made from, for tests that paint
// or measure a list by the drawing layer's own rules.
#pragma once

#include <vector>

#include "gfx/draw_list.h"

namespace kaleidra::testing {

inline bool is_line(const DrawQuad& q) { return q.color[3] == QUAD_LINE; }

// The line a QUAD_LINE draws (its ends in the quad's single precision).
inline DrawLine line_of(const DrawQuad& q) {
  return DrawLine{PointF{q.place[0], q.place[1]}, PointF{q.place[2], q.place[3]},
                  Rgba(q.color[0], q.color[1], q.color[2], 255), q.sizes[0]};
}

// The glow a QUAD_GLOW draws; circles of radius 0 are none.
inline DrawGlow glow_of(const DrawQuad& q) {
  DrawGlow glow;
  glow.origin = PointI{static_cast<int>(q.place[0]), static_cast<int>(q.place[1])};
  glow.side = static_cast<int>(q.place[2]);
  glow.center = static_cast<int>(q.place[3]);
  glow.color = Rgb{q.color[0], q.color[1], q.color[2]};
  for (int k = 0; k < 4; ++k)
    if (q.sizes[k] > 0) glow.circles[static_cast<std::size_t>(glow.circle_count++)] = DrawGlowCircle{q.sizes[k], q.alphas[k]};
  return glow;
}

inline std::vector<DrawLine> lines_of(const DrawList& list) {
  std::vector<DrawLine> lines;
  for (const DrawQuad& q : list.quads())
    if (is_line(q)) lines.push_back(line_of(q));
  return lines;
}

inline std::vector<DrawGlow> glows_of(const DrawList& list) {
  std::vector<DrawGlow> glows;
  for (const DrawQuad& q : list.quads())
    if (!is_line(q)) glows.push_back(glow_of(q));
  return glows;
}

}  // namespace kaleidra::testing

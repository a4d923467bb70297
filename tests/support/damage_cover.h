// Whether a pixel lies in what a damage map hands out to be presented: its rectangles, which
// are what reaches the screen, so a changed pixel outside them would never be shown.
#pragma once

#include "core/geometry.h"
#include "gfx/damage.h"

namespace kaleidra::testing {

// A pixel off the map's screen counts as covered: nothing is drawn there.
inline bool covers_pixel(const DamageMap& map, int x, int y) {
  if (x < 0 || y < 0 || x >= map.width() || y >= map.height()) return true;
  for (const Rect& r : map.rects())
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  return false;
}

}  // namespace kaleidra::testing

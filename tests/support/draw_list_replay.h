// A DrawList painted back by the drawing layer's own operations, item after item in painter's
// order: what the software renderer paints for the scene the list describes (the scene's
// describe tests hold that, pixel for pixel).
#pragma once

#include <cstdint>
#include <vector>

#include "core/color.h"
#include "gfx/draw_list.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "prism/face_colors.h"
#include "tests/support/draw_list_decode.h"

namespace kaleidra::testing {

// Paints a list as its header defines it, one item after the other, by the plainest means:
// a glow's own surface and the alpha blit, a face's polygon spans and each block's colour from
// its palette entry and the three waves. Without the quads, the faces alone over the background.
inline void replay(const DrawList& list, Surface& screen, bool& grid_covers_polygon, bool with_quads = true) {
  using namespace face_colors;
  fill(screen, Rgba(list.background()));
  Surface glow_surface(0, 0, true);
  const double t = list.face_time();
  const auto paint_quad = [&](const DrawQuad& quad) {
    if (testing::is_line(quad)) {
      const DrawLine line = testing::line_of(quad);
      draw_line(screen, line.color, line.start, line.end, line.width);
      return;
    }
    const DrawGlow glow = testing::glow_of(quad);
    glow_surface.reset(glow.side, glow.side);
    for (int k = 0; k < glow.circle_count; ++k) {
      const DrawGlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
      fill_circle(glow_surface, Rgba(glow.color.r, glow.color.g, glow.color.b, c.alpha), glow.center, glow.center,
                  c.radius);
    }
    blit_alpha(screen, glow_surface, glow.origin.x, glow.origin.y);
  };
  const auto paint_face = [&](const DrawFace& face) {
    std::vector<PointI> local;
    for (const PointI& p : list.face_points(face)) local.push_back(PointI{p.x - face.box.x, p.y - face.box.y});
    const int p = face.pixel_size;
    polygon_spans(local, face.box.w, face.box.h, [&](int y, int x0, int x1) {
      for (int x = x0; x < x1; ++x) {
        const int sx = face.box.x + x, sy = face.box.y + y;
        if (!screen.contains(sx, sy)) continue;
        const int c = x / p, r = y / p;
        if (c < face.column_lo || c >= face.column_lo + face.columns || r < face.row_lo ||
            r >= face.row_lo + face.rows) {
          grid_covers_polygon = false;
          continue;
        }
        const DrawBlock block = list.block(face, c - face.column_lo, r - face.row_lo);
        if (block.seam && (x % p == p - 1 || y % p == p - 1)) continue;
        const double x_ratio = static_cast<double>(c * p) / face.box.w;
        const double y_ratio = static_cast<double>(r * p) / face.box.h;
        const Rgb& base = face.palette[static_cast<std::size_t>(block.palette_index)];
        const Rgb color = shade(base, red_wave(x_ratio, t), green_wave(y_ratio, t), blue_wave(x_ratio, y_ratio, t));
        screen.set_pixel(sx, sy, Rgba(color));
      }
    });
  };
  for (const DrawRun& run : list.runs()) {
    for (std::uint32_t k = run.first; k < run.first + run.count; ++k) {
      if (run.kind == DrawKind::quads) {
        if (with_quads) paint_quad(list.quads()[k]);
      } else {
        paint_face(list.faces()[k]);
      }
    }
  }
}

}  // namespace kaleidra::testing

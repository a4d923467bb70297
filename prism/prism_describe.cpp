// The prism's prepared frame as a renderer-neutral description: the faces paint() fills, with
// the blocks that can reach the screen (their palette entries and seams), and the outline.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "prism/face_colors.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

void HeptagonalPrism::describe(DrawList& out) const {
  using namespace face_colors;
  const long long screen_w = out.screen_width();
  const long long screen_h = out.screen_height();
  out.set_face_time(frame_.time_value);
  for (const PreparedFace& face : frame_.faces) {
    const PlannedFace& planned = frame_.plan.faces[face.plan_face];
    const int p = face.pixel_size;
    const long long left = planned.box.x;
    const long long top = planned.box.y;
    // The cells that meet the screen: cell c spans box columns [c p, c p + p).
    const auto first_cell = [p](long long from, long long cells) {
      return static_cast<int>(std::clamp<long long>(from <= 0 ? 0 : from / p, 0, cells));
    };
    const auto end_cell = [p](long long to, long long cells) {
      return static_cast<int>(std::clamp<long long>(to <= 0 ? 0 : (to + p - 1) / p, 0, cells));
    };
    const int c_lo = first_cell(-left, face.columns);
    const int c_hi = end_cell(screen_w - left, face.columns);
    const int r_lo = first_cell(-top, face.rows);
    const int r_hi = end_cell(screen_h - top, face.rows);
    if (c_lo >= c_hi || r_lo >= r_hi) continue;
    const int columns = c_hi - c_lo;
    DrawFace& drawn = out.add_face(planned.mask_points.size(), planned.box, p, c_lo, r_lo, columns, r_hi - r_lo);
    const std::span<PointI> points = out.face_points(drawn);
    for (std::size_t k = 0; k < planned.mask_points.size(); ++k)
      points[k] = PointI{planned.mask_points[k].x + planned.box.x, planned.mask_points[k].y + planned.box.y};

    // The palette indices by paint()'s very expressions, as each column's first index and
    // the rows where it steps up; the waves are the renderer's. The seams as they were drawn.
    const auto& palette = PALETTES[static_cast<std::size_t>(face.palette)];
    const double* x_ratios = frame_.x_ratios.data() + face.columns_at;
    const std::uint8_t* bits = frame_.packed ? nullptr : frame_.block_bits.data() + face.bits_at;
    std::copy(palette.begin(), palette.end(), drawn.palette.begin());
    const int rows = r_hi - r_lo;
    const double height = planned.box.h;
    const double pulse = face.pulse;
    describe_y_ratios_.resize(static_cast<std::size_t>(rows));
    for (int r = r_lo; r < r_hi; ++r)
      describe_y_ratios_[static_cast<std::size_t>(r - r_lo)] = static_cast<double>(r * p) / height;
    const double* y_ratios = describe_y_ratios_.data();
    for (int c = c_lo; c < c_hi; ++c) {
      const double x_ratio = x_ratios[c];
      // colour_index's expression, whose whole part never falls down a column: the rows' ratios
      // grow, and rounding keeps the order.
      const auto value = [&](int r) { return (x_ratio + y_ratios[r - r_lo] + pulse) * 2.0; };
      const auto whole = [&](int r) { return static_cast<std::int64_t>(value(r)); };
      const double first = value(r_lo), last = value(r_hi - 1);
      BlockColumn column;
      if (std::isfinite(first) && std::isfinite(last) && std::abs(first) < 1e15 && std::abs(last) < 1e15) {
        const std::int64_t w0 = static_cast<std::int64_t>(first);
        const std::int64_t w_last = static_cast<std::int64_t>(last);
        column.first_index = static_cast<std::uint8_t>(floor_mod(w0, 5));
        // A column's values span less than 2 (its rows' ratios less than 1), so its whole part
        // steps up at most twice. Each step is the first row whose whole part reaches the
        // target: where the straight line through the values says, made sure of (and found by
        // bisection where the guess is off) by the exact expression.
        int lo = r_lo;  // whole(lo) < target <= whole(hi)
        for (std::size_t k = 0; k < column.steps.size() && w0 + static_cast<std::int64_t>(k) < w_last; ++k) {
          const std::int64_t target = w0 + static_cast<std::int64_t>(k) + 1;
          int hi = r_hi - 1;
          const double guess = std::ceil((static_cast<double>(target) * 0.5 - x_ratio - pulse) * height / p);
          if (guess > lo && guess <= hi) {
            const int g = static_cast<int>(guess);
            if (whole(g) >= target) {
              hi = g;
              if (g - 1 > lo && whole(g - 1) < target) lo = g - 1;
            } else {
              lo = g;  // below hi, whose whole part reaches the target
              if (whole(g + 1) >= target) hi = g + 1;
            }
          }
          while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (whole(mid) >= target) {
              hi = mid;
            } else {
              lo = mid;
            }
          }
          column.steps[k] = static_cast<std::uint16_t>(hi - r_lo);
          lo = hi - 1;  // the whole part may step by two at once
        }
      }
      out.set_column(drawn, c - c_lo, column);
      const std::size_t first_block = static_cast<std::size_t>(c - c_lo) * static_cast<std::size_t>(rows);
      const std::size_t from = static_cast<std::size_t>(c) * static_cast<std::size_t>(face.rows) +
                               static_cast<std::size_t>(r_lo);
      if (frame_.packed) {
        // A face wholly on the screen goes in one piece (its columns' bits lie end to end).
        if (rows == face.rows) {
          if (c == c_lo)
            out.copy_seams(drawn, 0, frame_.seam_words.data(), face.bits_at + from,
                           static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        } else {
          out.copy_seams(drawn, first_block, frame_.seam_words.data(), face.bits_at + from,
                         static_cast<std::size_t>(rows));
        }
      } else {
        out.set_seams(drawn, first_block, bits + from, static_cast<std::size_t>(rows));
      }
    }
  }
  for (const auto& [from, to] : frame_.plan.outline)
    out.add_line(DrawLine{from, to, Rgba(OUTLINE_COLOR.r, OUTLINE_COLOR.g, OUTLINE_COLOR.b, 255), OUTLINE_WIDTH});
}

}  // namespace kaleidra

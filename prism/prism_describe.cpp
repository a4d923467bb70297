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

    // The palette indices by paint()'s very expressions; the waves are the renderer's. Column
    // by column, as the seam bits lie.
    const auto& palette = PALETTES[static_cast<std::size_t>(face.palette)];
    const double* x_ratios = frame_.x_ratios.data() + face.columns_at;
    const std::uint8_t* bits = frame_.block_bits.data() + face.bits_at;
    std::copy(palette.begin(), palette.end(), drawn.palette.begin());
    describe_y_ratios_.resize(static_cast<std::size_t>(r_hi - r_lo));
    for (int r = r_lo; r < r_hi; ++r)
      describe_y_ratios_[static_cast<std::size_t>(r - r_lo)] = static_cast<double>(r * p) / planned.box.h;
    std::uint8_t* block = out.face_blocks(drawn).data();
    const double* y_ratios = describe_y_ratios_.data();
    for (int c = c_lo; c < c_hi; ++c) {
      const std::uint8_t* column_bits = bits + static_cast<std::ptrdiff_t>(c) * face.rows;
      const double x_ratio = x_ratios[c];
      // colour_index's expression.
      const auto value = [&](int r) { return (x_ratio + y_ratios[r - r_lo] + face.pulse) * 2.0; };
      const auto index_of = [](double v) {
        const auto whole = static_cast<std::int64_t>(v);
        return floor_mod(whole, 5);
      };
      const double first = value(r_lo), last = value(r_hi - 1);
      // Down a column the value only grows (the rows' ratios grow, and rounding keeps the
      // order), so when its ends lie in [0, 10) all of it does, and then the index is its whole
      // part less 5 when that is 5 or more: no branch on anything that varies from block to
      // block (the seams are random), a loop the compiler makes wide. A seam bit is 0 or 1,
      // the seam flag the byte's top bit. Anything else (a box of no height, a value out of
      // that range or not finite) goes block by block.
      if (planned.box.h > 0 && first >= 0.0 && last < 10.0) {
        // (The bytes written alias neither the seams nor the ratios; saying so lets it.)
        const std::uint8_t* __restrict row_bits = column_bits + r_lo;
        const double* __restrict ys = y_ratios;
        std::uint8_t* __restrict to = block;
        const double shift = x_ratio;
        const double pulse = face.pulse;
        const int rows = r_hi - r_lo;
        for (int k = 0; k < rows; ++k) {
          const int whole = static_cast<int>((shift + ys[k] + pulse) * 2.0);
          to[k] = static_cast<std::uint8_t>((whole - 5 * (whole >= 5)) | (row_bits[k] << 7));
        }
        block += rows;
      } else {
        for (int r = r_lo; r < r_hi; ++r)
          *block++ = static_cast<std::uint8_t>(index_of(value(r)) | (column_bits[r] << 7));
      }
    }
  }
  for (const auto& [from, to] : frame_.plan.outline)
    out.add_line(DrawLine{from, to, Rgba(OUTLINE_COLOR.r, OUTLINE_COLOR.g, OUTLINE_COLOR.b, 255), OUTLINE_WIDTH});
}

}  // namespace kaleidra

// Painting the prism: the plan of a frame (projections, painting order, boxes), the block
// painter that draw uses, and the outline.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/random.h"
#include "gfx/raster.h"
#include "prism/face_colors.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

namespace {

int floor_to_int(double v) { return static_cast<int>(std::floor(v)); }
int ceil_to_int(double v) { return static_cast<int>(std::ceil(v)); }

// The two row patterns of a block row: every row of a cell but the last shows a block of
// either size on all but its last column, the cell's last column only for a full-size block,
// and the cell's last row only a full-size block. 0 marks a pixel the screen keeps.
// A block is full-size where its seam bit is 0; the bits of a row lie `rows` apart.
template <int P>
void block_patterns(const std::uint32_t* values, const std::uint8_t* row_bits, int rows, int c_lo, int c_hi,
                    std::uint32_t* inner, std::uint32_t* last) {
  for (int c = c_lo; c < c_hi; ++c) {
    const std::uint32_t value = values[c];
    const std::uint32_t full = row_bits[static_cast<std::ptrdiff_t>(c) * rows] == 0 ? value : 0u;
    std::uint32_t* a = inner + c * P;
    std::uint32_t* b = last + c * P;
    for (int k = 0; k < P - 1; ++k) a[k] = value;
    a[P - 1] = full;
    for (int k = 0; k < P; ++k) b[k] = full;
  }
}

void draw_outline(Surface& screen, const PrismPlan& plan) {
  for (const auto& [from, to] : plan.outline) draw_line(screen, OUTLINE_COLOR, from, to, OUTLINE_WIDTH);
}

}  // namespace

void PrismPaintScratch::reserve(int screen_width, int screen_height) {
  const auto columns = static_cast<std::size_t>(std::max(0, screen_width)) / 2 + 2;  // blocks of 4 or more
  const auto rows = 2 * static_cast<std::size_t>(std::max(0, screen_height)) + 2;
  spans.reserve(2 * rows);  // a face that folds over itself has two spans a row
  blue_angles.reserve(columns);
  blue_waves.reserve(columns);
  block_values.reserve(columns);
  inner_row.reserve(columns * 6);
  last_row.reserve(columns * 6);
}

PrismPlan HeptagonalPrism::plan_draw(const Vec3& camera_pos, const Vec3& camera_angle) const {
  PrismPlan plan;
  plan_draw(camera_pos, camera_angle, plan);
  return plan;
}

void HeptagonalPrism::plan_draw(const Vec3& camera_pos, const Vec3& camera_angle, PrismPlan& out) const {
  out.projected_vertices.resize(vertices.size());
  const CameraTurn turn(camera_angle);
  for (std::size_t i = 0; i < vertices.size(); ++i) out.projected_vertices[i] = project(vertices[i], camera_pos, turn);

  out.face_depths.clear();
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& face = faces[f];
    bool complete = !face.empty();
    double sum = 0.0;
    for (const int v : face) {
      const auto& p = out.projected_vertices[static_cast<std::size_t>(v)];
      if (!p) {
        complete = false;
        break;
      }
      sum += p->depth;
    }
    if (!complete) continue;
    const std::pair<int, double> entry{static_cast<int>(f), sum / static_cast<double>(face.size())};
    // Insertion from the back keeps equal depths in ascending face order (a stable sort) and
    // needs no temporary buffer, unlike std::stable_sort.
    auto at = out.face_depths.end();
    while (at != out.face_depths.begin() && std::prev(at)->second < entry.second) --at;
    out.face_depths.insert(at, entry);
  }

  // resize, not clear: the point lists keep their memory from frame to frame.
  out.faces.resize(out.face_depths.size());
  for (std::size_t k = 0; k < out.face_depths.size(); ++k) {
    const auto [face_index, depth] = out.face_depths[k];
    PlannedFace& planned = out.faces[k];
    planned.face_index = face_index;
    planned.depth = depth;
    planned.points.clear();
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (const int v : faces[static_cast<std::size_t>(face_index)]) {
      const auto& p = *out.projected_vertices[static_cast<std::size_t>(v)];
      planned.points.push_back(PointF{p.x, p.y});
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
    const int left = floor_to_int(min_x);
    const int top = floor_to_int(min_y);
    planned.box = Rect{left, top, ceil_to_int(max_x) - left, ceil_to_int(max_y) - top};
    planned.drawn = planned.box.w > MIN_FACE_BOX && planned.box.h > MIN_FACE_BOX;
    planned.mask_points.clear();
    for (const PointF& p : planned.points)
      planned.mask_points.push_back(PointI{static_cast<int>(round_half_to_even(p.x - left)),
                                           static_cast<int>(round_half_to_even(p.y - top))});
  }

  out.outline.clear();
  for (const auto& [a, b] : edges) {
    const auto& pa = out.projected_vertices[static_cast<std::size_t>(a)];
    const auto& pb = out.projected_vertices[static_cast<std::size_t>(b)];
    if (pa && pb) out.outline.push_back({PointF{pa->x, pa->y}, PointF{pb->x, pb->y}});
  }
}

void HeptagonalPrism::draw(Surface& screen, const Vec3& camera_pos, const Vec3& camera_angle, double time_value) {
  prepare_draw(camera_pos, camera_angle, time_value);
  paint(screen, paint_scratch_);
}

void HeptagonalPrism::mark_drawn(DamageMap& damage) const {
  for (const PlannedFace& face : frame_.plan.faces)
    if (face.drawn) damage.mark(face.box);
  for (const auto& [from, to] : frame_.plan.outline) damage.mark_line(from, to, OUTLINE_WIDTH);
}

void HeptagonalPrism::prepare_draw(const Vec3& camera_pos, const Vec3& camera_angle, double time_value) {
  prepare(camera_pos, camera_angle, time_value, false);
}

void HeptagonalPrism::prepare_description(const Vec3& camera_pos, const Vec3& camera_angle, double time_value) {
  prepare(camera_pos, camera_angle, time_value, true);
}

void HeptagonalPrism::prepare(const Vec3& camera_pos, const Vec3& camera_angle, double time_value, bool packed) {
  PreparedFrame& frame = frame_;
  frame.packed = packed;
  plan_draw(camera_pos, camera_angle, frame.plan);
  frame.time_value = time_value;

  // Where each face's share of the buffers starts, first; then the buffers are sized once, so
  // that nothing is cleared or filled only to be overwritten.
  frame.faces.clear();
  std::size_t bits_total = 0, columns_total = 0;
  for (std::size_t k = 0; k < frame.plan.faces.size(); ++k) {
    const PlannedFace& planned = frame.plan.faces[k];
    if (!planned.drawn) continue;
    PreparedFace face;
    face.plan_face = k;
    face.pixel_size = pixel_size_for_face(planned.face_index);
    face.columns = (planned.box.w + face.pixel_size - 1) / face.pixel_size;
    face.rows = (planned.box.h + face.pixel_size - 1) / face.pixel_size;
    face.bits_at = bits_total;
    face.columns_at = columns_total;
    bits_total += static_cast<std::size_t>(face.columns) * static_cast<std::size_t>(face.rows);
    if (packed) bits_total = (bits_total + 63) / 64 * 64;
    columns_total += static_cast<std::size_t>(face.columns);
    frame.faces.push_back(face);
  }
  if (packed) {
    frame.seam_words.resize(bits_total / 64);
  } else {
    frame.block_bits.resize(bits_total);
  }
  frame.x_ratios.resize(columns_total);
  frame.red_waves.resize(columns_total);

  using namespace face_colors;
  for (PreparedFace& face : frame.faces) {
    const PlannedFace& planned = frame.plan.faces[face.plan_face];
    // Drawn column by column, as the texture does: the seam bits of column c are bits[c * rows ...].
    const std::size_t draws = static_cast<std::size_t>(face.columns) * static_cast<std::size_t>(face.rows);
    if (packed) {
      rng().random_bits_packed(frame.seam_words.data() + face.bits_at / 64, draws);
    } else {
      rng().random_bits(frame.block_bits.data() + face.bits_at, draws);
    }
    face.palette = palette_index(time_value, planned.face_index);
    face.pulse = pulse(time_value, planned.face_index);
    // Per column: the ratio and the red wave, by the very expressions of the texture.
    double* x_ratios = frame.x_ratios.data() + face.columns_at;
    int* red = frame.red_waves.data() + face.columns_at;
    for (int c = 0; c < face.columns; ++c) {
      x_ratios[c] = static_cast<double>(c * face.pixel_size) / planned.box.w;
      red[c] = red_wave(x_ratios[c], time_value);
    }
  }
}

void HeptagonalPrism::skip_draw(const Vec3& camera_pos, const Vec3& camera_angle, double time_value) {
  PreparedFrame& frame = frame_;
  plan_draw(camera_pos, camera_angle, frame.plan);
  frame.time_value = time_value;
  frame.faces.clear();
  // prepare_draw's draws are one block's bit after another, face after face, and nothing else
  // draws in between: skipping their sum leaves the generator where they all leave it.
  std::size_t draws = 0;
  for (const PlannedFace& planned : frame.plan.faces) {
    if (!planned.drawn) continue;
    const int pixel_size = pixel_size_for_face(planned.face_index);
    const std::size_t columns = static_cast<std::size_t>((planned.box.w + pixel_size - 1) / pixel_size);
    const std::size_t rows = static_cast<std::size_t>((planned.box.h + pixel_size - 1) / pixel_size);
    draws += columns * rows;
  }
  rng().skip_bits(draws);
}

void HeptagonalPrism::paint(Surface& screen, PrismPaintScratch& scratch) const {
  if (screen.row_begin() >= screen.row_end()) return;
  for (const PreparedFace& face : frame_.faces) paint_face_blocks(screen, face, scratch);
  draw_outline(screen, frame_.plan);
}

// The texture, the mask and both blits in one pass. A mask pixel is 0 or 255 and a texture
// pixel opaque or transparent, so what reaches the screen is exactly a block's colour on the
// pixels that lie in a block, in the polygon and on the screen, and nothing elsewhere: those
// pixels are written straight from the polygon's row spans. Colours are worked out only for
// blocks that show, and only in the block rows that meet the row window; the random draws of
// every block were made when the frame was prepared, in the texture's order, so the seams and
// all later draws match the plain path.
void HeptagonalPrism::paint_face_blocks(Surface& screen, const PreparedFace& face, PrismPaintScratch& scratch) const {
  const PlannedFace& planned = frame_.plan.faces[face.plan_face];
  const int width = planned.box.w;
  const int height = planned.box.h;
  const int pixel_size = face.pixel_size;
  const int columns = face.columns;
  const int rows = face.rows;
  const double time_value = frame_.time_value;

  // The part of the box on the screen and in the row window, in box coordinates.
  const int left = planned.box.x;
  const int top = planned.box.y;
  const int x_lo = std::max(0, -left);
  const int x_hi = static_cast<int>(std::min<long long>(width, static_cast<long long>(screen.width()) - left));
  const int y_lo = static_cast<int>(std::max<long long>(0, static_cast<long long>(screen.row_begin()) - top));
  const int y_hi = static_cast<int>(std::min<long long>(height, static_cast<long long>(screen.row_end()) - top));
  if (x_lo >= x_hi || y_lo >= y_hi) return;

  auto& spans = scratch.spans;
  spans.clear();
  polygon_spans(planned.mask_points, width, height, y_lo, y_hi, [&](int y, int x0, int x1) {
    x0 = std::max(x0, x_lo);
    x1 = std::min(x1, x_hi);
    if (x0 < x1) spans.push_back(PrismPaintScratch::Span{y, x0, x1});
  });
  if (spans.empty()) return;

  using namespace face_colors;
  const auto& palette = PALETTES[static_cast<std::size_t>(face.palette)];
  const double pulse_value = face.pulse;
  const double* x_ratios = frame_.x_ratios.data() + face.columns_at;
  const int* red = frame_.red_waves.data() + face.columns_at;
  const std::uint8_t* bits = frame_.block_bits.data() + face.bits_at;
  auto& angles = scratch.blue_angles;
  auto& blues = scratch.blue_waves;
  angles.resize(static_cast<std::size_t>(columns));
  blues.resize(static_cast<std::size_t>(columns));

  // Two row patterns per block row, pixel values with 0 where a seam leaves the screen alone: a
  // block of side pixel_size - 1 covers all rows of its cell but the last, so every row but the
  // last looks the same, and the last shows only the full-size blocks.
  auto& inner = scratch.inner_row;
  auto& last = scratch.last_row;
  // Whole cells, the last one past the box's edge included: the spans never read beyond it.
  inner.resize(static_cast<std::size_t>(columns) * pixel_size);
  last.resize(static_cast<std::size_t>(columns) * pixel_size);
  auto& values = scratch.block_values;
  values.resize(static_cast<std::size_t>(columns));

  std::size_t first = 0;
  while (first < spans.size()) {
    const int r = spans[first].y / pixel_size;
    std::size_t end = first;
    int span_lo = width, span_hi = 0;
    for (; end < spans.size() && spans[end].y / pixel_size == r; ++end) {
      span_lo = std::min(span_lo, spans[end].x0);
      span_hi = std::max(span_hi, spans[end].x1);
    }
    const double y_ratio = static_cast<double>(r * pixel_size) / height;
    const int green = green_wave(y_ratio, time_value);
    const std::uint8_t* row_bits = bits + r;
    const int c_lo = span_lo / pixel_size;
    const int c_hi = (span_hi + pixel_size - 1) / pixel_size;
    for (int c = c_lo; c < c_hi; ++c) angles[c] = blue_angle(x_ratios[c], y_ratio, time_value);
    sine_waves_50(angles.data() + c_lo, blues.data() + c_lo, c_hi - c_lo);
    for (int c = c_lo; c < c_hi; ++c) {
      const Rgb& base = palette[static_cast<std::size_t>(colour_index(x_ratios[c], y_ratio, pulse_value))];
      const Rgb color = shade(base, red[c], green, blues[c]);
      values[c] = pack_pixel(color.r, color.g, color.b, 255);
    }
    switch (pixel_size) {
      case 4: block_patterns<4>(values.data(), row_bits, rows, c_lo, c_hi, inner.data(), last.data()); break;
      case 5: block_patterns<5>(values.data(), row_bits, rows, c_lo, c_hi, inner.data(), last.data()); break;
      default: block_patterns<6>(values.data(), row_bits, rows, c_lo, c_hi, inner.data(), last.data()); break;
    }
    for (std::size_t i = first; i < end; ++i) {
      const PrismPaintScratch::Span& span = spans[i];
      // The next row's pixels are asked for now, so that they are on their way while this row
      // is painted: reading the screen is what the painting waits on. The spans are those of
      // the window, so this never reaches into another band's rows.
      if (i + 1 < spans.size()) {
        const PrismPaintScratch::Span& next = spans[i + 1];
        const char* from = reinterpret_cast<const char*>(screen.row(top + next.y) + (left + next.x0));
        const char* to = from + static_cast<std::ptrdiff_t>(next.x1 - next.x0) * 4;
        for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 1);
      }
      const std::uint32_t* pattern = (span.y - r * pixel_size < pixel_size - 1 ? inner : last).data();
      // Index from the row start: left may be negative, and only x >= -left is ever written.
      std::uint32_t* out = screen.row(top + span.y) + (left + span.x0);
      const std::uint32_t* in = pattern + span.x0;
      const int n = span.x1 - span.x0;
      for (int k = 0; k < n; ++k) out[k] = in[k] != 0u ? in[k] : out[k];
    }
    first = end;
  }
}

}  // namespace kaleidra

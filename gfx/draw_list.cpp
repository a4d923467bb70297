#include "gfx/draw_list.h"

#include <algorithm>

namespace kaleidra {

void DrawList::clear() {
  background_ = BACKGROUND;
  face_time_ = 0.0;
  items_.clear();
  lines_.clear();
  glows_.clear();
  faces_.clear();
  points_.clear();
  blocks_.clear();
}

void DrawList::set_screen(int width, int height) {
  if (width == screen_width_ && height == screen_height_) return;
  screen_width_ = width;
  screen_height_ = height;
  // Room for a frame of twenty-five full trails and a prism whose faces' boxes cover the
  // screen twice over in blocks of 4, made once, so that a frame that meets a larger prism
  // than any before allocates nothing.
  constexpr std::size_t TRAIL_ITEMS = 25 * 121;
  const auto blocks = 2 * (static_cast<std::size_t>(std::max(0, width)) / 4 + 2) *
                      (static_cast<std::size_t>(std::max(0, height)) / 4 + 2);
  items_.reserve(2 * TRAIL_ITEMS + 64);
  lines_.reserve(TRAIL_ITEMS + 32);
  glows_.reserve(TRAIL_ITEMS + 32);
  faces_.reserve(16);
  points_.reserve(128);
  blocks_.reserve(blocks);
}

DrawFace& DrawList::add_face(std::size_t point_count, const Rect& box, int pixel_size, int column_lo, int row_lo,
                             int columns, int rows) {
  DrawFace face;
  face.points_at = points_.size();
  face.point_count = point_count;
  face.box = box;
  face.pixel_size = pixel_size;
  face.column_lo = column_lo;
  face.row_lo = row_lo;
  face.columns = columns;
  face.rows = rows;
  face.blocks_at = blocks_.size();
  points_.resize(points_.size() + point_count);
  blocks_.resize(blocks_.size() + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  items_.push_back(DrawItem{DrawKind::face, static_cast<std::uint32_t>(faces_.size())});
  faces_.push_back(face);
  return faces_.back();
}

}  // namespace kaleidra

#include "gfx/draw_list.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  block_words_used_ = 0;
  block_count_ = 0;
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
  blocks_.reserve(blocks / 64 + 4 * (static_cast<std::size_t>(std::max(0, width)) / 4 + 2) + 2 * BLOCK_ROW_WORDS);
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
  const std::size_t cells = static_cast<std::size_t>(std::max(0, columns)) * static_cast<std::size_t>(std::max(0, rows));
  face.columns_at = block_words_used_;
  face.seams_at = 64 * (block_words_used_ + static_cast<std::size_t>(std::max(0, columns)));
  block_words_used_ += static_cast<std::size_t>(std::max(0, columns)) + (cells + 63) / 64;
  block_count_ += cells;
  // Words past the used ones are zeros: the padding of the last row, then (by resize) new ones.
  blocks_.resize((block_words_used_ + BLOCK_ROW_WORDS - 1) / BLOCK_ROW_WORDS * BLOCK_ROW_WORDS);
  points_.resize(points_.size() + point_count);
  items_.push_back(DrawItem{DrawKind::face, static_cast<std::uint32_t>(faces_.size())});
  faces_.push_back(face);
  return faces_.back();
}

static_assert(std::endian::native == std::endian::little, "the seam words go up to the GPU as bytes");

void DrawList::set_seams(const DrawFace& face, std::size_t first, const std::uint8_t* flags, std::size_t n) {
  std::size_t bit = face.seams_at + first;
  std::uint64_t* words = blocks_.data();
  const auto put = [words](std::size_t at, std::uint64_t bits, int count) {
    // `bits` holds `count` (<= 8) flags; they may straddle two words.
    const std::size_t w = at >> 6;
    const int shift = static_cast<int>(at & 63);
    words[w] |= bits << shift;
    if (shift + count > 64) words[w + 1] |= bits >> (64 - shift);
  };
  std::size_t k = 0;
  // Eight flags (bytes 0 or 1) at once: the multiply gathers byte i's low bit into bit 56 + i,
  // and no two products meet, so nothing carries.
  for (; k + 8 <= n; k += 8, bit += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, flags + k, 8);
    put(bit, ((eight & 0x0101010101010101u) * 0x0102040810204080u) >> 56, 8);
  }
  for (; k < n; ++k, ++bit) put(bit, flags[k] & 1u, 1);
}

void DrawList::set_column(const DrawFace& face, int column, const BlockColumn& record) {
  blocks_[face.columns_at + static_cast<std::size_t>(column)] = std::bit_cast<std::uint64_t>(record);
}

BlockColumn DrawList::column(const DrawFace& face, int column) const {
  return std::bit_cast<BlockColumn>(blocks_[face.columns_at + static_cast<std::size_t>(column)]);
}

DrawBlock DrawList::block(const DrawFace& face, int column, int row) const {
  const BlockColumn c = this->column(face, column);
  int index = c.first_index;
  for (const std::uint16_t step : c.steps) index += step != BlockColumn::NO_STEP && row >= step;
  const std::size_t bit = face.seams_at + static_cast<std::size_t>(column) * static_cast<std::size_t>(face.rows) +
                          static_cast<std::size_t>(row);
  return DrawBlock{index % 5, ((blocks_[bit >> 6] >> (bit & 63)) & 1u) != 0};
}

}  // namespace kaleidra

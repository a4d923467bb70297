// Where a frame drew, kept as a grid of small tiles: the next frame clears only those tiles
// instead of the whole screen, and the display is shown only where pixels may have changed.
// Marks are conservative (a tile is marked when anything may have touched it); the rectangles
// handed out cover the marked tiles, clipped to the screen, and nothing more.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/geometry.h"

namespace kaleidra {

class DamageMap {
 public:
  // Tiles of TILE x TILE pixels by default: small enough that a trail segment marks little
  // beyond itself, large enough that a frame's worth of marks and rectangles stays cheap.
  static constexpr int TILE = 32;

  DamageMap() = default;
  // A map of a width x height screen with nothing marked, in tiles of `tile` pixels (rounded
  // up to a power of two, at least 1, so a pixel finds its tile by a shift). Sizes its buffers once for the most rectangles a map can hand out, so marking and
  // reading never allocate after this.
  DamageMap(int width, int height, int tile = TILE);

  int tile() const { return tile_; }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return marked_ == 0; }
  // How many tiles are marked.
  std::int64_t marked_tiles() const { return marked_; }
  // Rows of tiles, from the top; and how many tiles of row r are marked (0 off the map).
  int tile_rows() const { return rows_; }
  std::int64_t marked_in_tile_row(int r) const;

  void clear();
  void mark_all();
  // Pixels x..x+w-1 by y..y+h-1, clipped; nothing when w or h is below 1.
  void mark(const Rect& r);
  // Every pixel a line of `width` between the two points can cover: within width / 2 x sqrt 2
  // of the segment (the square caps' corners), plus a pixel for the rounding of its rows.
  void mark_line(PointF a, PointF b, int width);
  // Of those, only the tiles in rows of tiles that meet pixel rows [row_begin, row_end): a
  // line marked for complementary row ranges marks the tiles it marks when marked whole.
  void mark_line(PointF a, PointF b, int width, int row_begin, int row_end);
  // Also mark everything `other` (a map of the same screen, in tiles of any size) has marked.
  void merge(const DamageMap& other);
  // Exactly what the maps mark together, all of them maps of this map's screen and tiles
  // (anything else marks all): clear, then merge each, in one pass.
  void assign_union(std::span<const DamageMap> maps);

  // Calls f(Rect) for each run of marked tiles along the tile rows r0..r1-1 (clipped to the
  // map), as its pixels clipped to the screen: what rects() hands out, before runs of
  // neighbouring rows are joined, for a part of the map. Reads only.
  template <class F>
  void for_each_run(int r0, int r1, F&& f) const {
    r0 = r0 < 0 ? 0 : r0;
    r1 = r1 > rows_ ? rows_ : r1;
    if (marked_ == 0) return;
    for (int r = r0; r < r1; ++r) {
      const std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(r) * columns_;
      const int y = r * tile_;
      const int h = (height_ < y + tile_ ? height_ : y + tile_) - y;
      for (int c = 0; c < columns_;) {
        if (row[c] == 0) {
          // Eight unmarked tiles at once where the row has them.
          std::uint64_t word = 1;
          if (c + 8 <= columns_) std::memcpy(&word, row + c, 8);
          c += word == 0 ? 8 : 1;
          continue;
        }
        int end = c;
        while (end < columns_ && row[end] != 0) ++end;
        const int x = c * tile_;
        f(Rect{x, y, (width_ < end * tile_ ? width_ : end * tile_) - x, h});
        c = end;
      }
    }
  }

  // The marked area as rectangles, clipped to the screen: runs of marked tiles along each tile
  // row, with equal runs of neighbouring rows joined. Valid until the next change of the map.
  std::span<const Rect> rects() const;

 private:
  // Tiles c0..c1 of tile rows r0..r1 (r0 <= r1), all on the map.
  void mark_block(std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1);
  void mark_tiles(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  // merge() of a map of the same screen in tiles half the size of these.
  void merge_halved(const DamageMap& other);

  int width_ = 0;
  int height_ = 0;
  int tile_ = TILE;
  int shift_ = 5;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint8_t> tiles_;
  std::int64_t marked_ = 0;
  mutable std::vector<Rect> rects_;
  mutable bool rects_valid_ = false;
};

}  // namespace kaleidra

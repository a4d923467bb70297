#include "gfx/damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kaleidra {

namespace {

int tile_shift(int tile) {
  int shift = 0;
  while (shift < 16 && (1 << shift) < tile) ++shift;
  return shift;
}

// floor() for values well inside the int64 range. The conversion truncates toward zero, so a
// negative non-integer comes out one too high. (std::floor is a library call on the x86-64
// baseline, which has no rounding instruction.)
inline std::int64_t floor_index(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return t - (static_cast<double>(t) > v ? 1 : 0);
}

// A coordinate turned into a tile index range bound, safe for any double (NaN included).
std::int64_t clamp_coordinate(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (!(v < static_cast<double>(hi))) return hi;
  return floor_index(v);
}

// How many bytes of a word of tiles are set, each being 0 or 1: their sum, by one
// multiplication (the x86-64 baseline has no population count instruction).
inline std::int64_t bytes_set(std::uint64_t word) {
  return static_cast<std::int64_t>((word * 0x0101010101010101u) >> 56);
}

// Marks tiles c0..c1 (c0 <= c1) of a row and returns how many were not marked before.
inline std::int64_t mark_run_of(std::uint8_t* row, std::int64_t c0, std::int64_t c1) {
  std::int64_t added = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight tiles at a time as one word, ORing ones into the run's bytes only (the spare bytes
    // at the end of the map keep the last row's word on it): a run's length, which changes
    // from row to row, costs no branch up to eight tiles. The bytes newly set are added up by
    // a multiplication, each being 0 or 1.
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    for (std::int64_t c = c0;; c += 8) {
      const std::int64_t left = c1 - c;  // tiles after c still to mark
      const std::uint64_t mask = left >= 7 ? ONES : ONES >> (8 * (7 - left));
      std::uint64_t word;
      std::memcpy(&word, row + c, 8);
      added += static_cast<std::int64_t>(((mask & ~word) * ONES) >> 56);
      word |= mask;
      std::memcpy(row + c, &word, 8);
      if (left < 8) break;
    }
  } else {
    for (std::int64_t c = c0; c <= c1; ++c) {
      added += row[c] ^ 1;
      row[c] = 1;
    }
  }
  return added;
}

}  // namespace

DamageMap::DamageMap(int width, int height, int tile)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      tile_(1 << tile_shift(tile)),
      shift_(tile_shift(tile)),
      columns_((width_ + tile_ - 1) / tile_),
      rows_((height_ + tile_ - 1) / tile_),
      // Eight spare bytes at the end: a run is written eight tiles at a time.
      tiles_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 8, 0) {
  // The most runs a row of tiles can hold is every other tile marked.
  rects_.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_ / 2 + 1));
}

void DamageMap::clear() {
  if (marked_ != 0) std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{0});
  marked_ = 0;
  rects_valid_ = false;
}

void DamageMap::mark_all() { mark_tiles(0, 0, width_, height_); }

void DamageMap::mark_block(std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1) {
  // As with a run's ends: the first and last rows untested, a lone row marked twice.
  std::uint8_t* const tiles = tiles_.data();
  const std::int64_t columns = columns_;
  std::int64_t added = mark_run_of(tiles + r0 * columns, c0, c1);
  added += mark_run_of(tiles + r1 * columns, c0, c1);
  for (std::int64_t r = r0 + 1; r < r1; ++r) added += mark_run_of(tiles + r * columns, c0, c1);
  marked_ += added;
}

void DamageMap::mark_tiles(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  // Pixels [x0, x1) x [y0, y1), clipped to the screen.
  x0 = std::max<std::int64_t>(0, x0);
  y0 = std::max<std::int64_t>(0, y0);
  x1 = std::min<std::int64_t>(width_, x1);
  y1 = std::min<std::int64_t>(height_, y1);
  if (x0 >= x1 || y0 >= y1) return;
  // Non-negative by now: a shift is the division.
  const std::int64_t c0 = x0 >> shift_, c1 = (x1 - 1) >> shift_;
  const std::int64_t r0 = y0 >> shift_, r1 = (y1 - 1) >> shift_;
  mark_block(r0, r1, c0, c1);
  rects_valid_ = false;
}

void DamageMap::mark(const Rect& r) {
  if (r.w < 1 || r.h < 1) return;
  mark_tiles(r.x, r.y, static_cast<std::int64_t>(r.x) + r.w, static_cast<std::int64_t>(r.y) + r.h);
}

void DamageMap::mark_line(PointF a, PointF b, int width) { mark_line(a, b, width, 0, height_); }

void DamageMap::mark_line(PointF a, PointF b, int width, int row_begin, int row_end) {
  row_begin = std::max(row_begin, 0);
  row_end = std::min(row_end, height_);
  if (width < 1 || width_ == 0 || height_ == 0 || row_begin >= row_end) return;
  // The tile rows that meet the rows asked for.
  const std::int64_t first_row = row_begin >> shift_, last_row = (row_end - 1) >> shift_;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  // Beyond these the arithmetic below could lose whole pixels; such lines (never seen in a
  // frame) mark the box of their ends, wide enough for the caps' corners and the rounding.
  constexpr double FAR = 0x1.0p22;
  const double far = std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(b.x), std::fabs(b.y)));
  if (!(far <= FAR) || width > (1 << 20)) {
    const double pad = width * 0.70710678118654757 + 2.0;
    const std::int64_t far_w = static_cast<std::int64_t>(width_) + 1, far_h = static_cast<std::int64_t>(height_) + 1;
    mark_tiles(clamp_coordinate(std::min(a.x, b.x) - pad, -1, far_w),
               std::max(clamp_coordinate(std::min(a.y, b.y) - pad, -1, far_h), first_row << shift_),
               clamp_coordinate(std::max(a.x, b.x) + pad, -1, far_w) + 1,
               std::min(clamp_coordinate(std::max(a.y, b.y) + pad, -1, far_h) + 1, (last_row + 1) << shift_));
    return;
  }
  // The line covers pixel centres in the rectangle of half-width width / 2 around the segment,
  // its ends pushed out as far (square caps). A pixel more all round takes in the whole of
  // every such pixel and any rounding: every tile this rectangle touches is marked.
  const double h = width * 0.5 + 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length_squared = dx * dx + dy * dy;
  double ux = h, uy = 0.0;  // along the line, h long; a lone point is drawn as its square
  if (length_squared > 0.0) {
    const double scale = h / std::sqrt(length_squared);
    ux = dx * scale;
    uy = dy * scale;
  }
  // The rectangle's box: the ends' box grown by a corner's reach, the same on both axes.
  const double reach = std::fabs(ux) + std::fabs(uy);
  const std::int64_t px0 = floor_index(std::min(a.x, b.x) - reach), px1 = floor_index(std::max(a.x, b.x) + reach);
  const std::int64_t py0 = floor_index(std::min(a.y, b.y) - reach), py1 = floor_index(std::max(a.y, b.y) + reach);
  if (px1 < 0 || py1 < 0 || px0 >= width_ || py0 >= height_) return;
  const std::int64_t c0 = std::max<std::int64_t>(0, px0) >> shift_;
  const std::int64_t c1 = std::min<std::int64_t>(width_ - 1, px1) >> shift_;
  std::int64_t r0 = std::max<std::int64_t>(0, py0) >> shift_;
  std::int64_t r1 = std::min<std::int64_t>(height_ - 1, py1) >> shift_;
  // Which way the line is marked is decided on all of its rows, so that rows asked for apart
  // get what they would get together.
  const bool block = r1 - r0 <= 1 && c1 - c0 <= 1;
  r0 = std::max(r0, first_row);
  r1 = std::min(r1, last_row);
  if (r0 > r1) return;
  rects_valid_ = false;
  // A rectangle square to the axes (or within far less than a pixel of it) touches every tile
  // of its box, and so does one in a single row or column of tiles. In a box of 2 x 2 tiles
  // (most short segments) it may miss a corner tile, but finding out costs more than
  // clearing that tile the next frame.
  constexpr double SQUARE = 0x1.0p-20;
  if (block || std::fabs(ux) <= h * SQUARE || std::fabs(uy) <= h * SQUARE) {
    mark_block(r0, r1, c0, c1);
    return;
  }
  // The corners from the centre m: half the segment plus a cap (d) and half across (n), both
  // turned to point down, so the top corner is m - d - n and the bottom one m + d + n; the
  // other two are m -+ (n - d), the left one being the one with the smaller x.
  const double mx = a.x * 0.5 + b.x * 0.5, my = a.y * 0.5 + b.y * 0.5;
  const double down = std::copysign(1.0, uy), turn = std::copysign(1.0, ux);
  const double ddx = down * (dx * 0.5 + ux), ddy = down * (dy * 0.5 + uy);  // ddy > 0
  const double nnx = -turn * uy, nny = turn * ux;                            // nny > 0
  const double top_y = my - ddy - nny, bottom_y = my + ddy + nny;
  const double qx = nnx - ddx, qy = std::copysign(1.0, qx) * (nny - ddy);
  const double left_x = mx - std::fabs(qx), left_y = my - qy;
  const double right_x = mx + std::fabs(qx), right_y = my + qy;
  // The sides run along n and along d, slopes (dx/dy) -dy/dx and dx/dy: taken from the segment,
  // they need not wait for the square root. The left boundary, x against y, is convex with
  // its least x at the left corner, so it is the larger of its two sides' lines through that
  // corner; the right one is concave, the smaller of its two.
  const double along_n = -dy / dx, along_d = dx / dy;
  // Row by row of tiles, the part of the rectangle in the row's band of y reaches furthest
  // left at the left corner when that lies in the band, otherwise on the band's edge nearest
  // it, and likewise on the right. The first and last rows are marked outside the loop, as in
  // mark_block: most lines lie in two or three rows of tiles.
  const double tile = static_cast<double>(tile_);
  const std::int64_t columns = columns_, last_column = columns_ - 1;
  const int shift = shift_;
  std::uint8_t* const tiles = tiles_.data();
  std::int64_t added = 0;
  const auto mark_row = [&](std::int64_t r) {
    const double ya = std::max(top_y, static_cast<double>(r) * tile);
    const double yb = std::min(bottom_y, static_cast<double>(r + 1) * tile);
    const double tl = std::min(std::max(left_y, ya), yb) - left_y;
    const double tr = std::min(std::max(right_y, ya), yb) - right_y;
    const double xl = left_x + std::max(tl * along_n, tl * along_d);
    const double xr = right_x + std::min(tr * along_n, tr * along_d);
    const std::int64_t from = std::max<std::int64_t>(0, floor_index(xl) >> shift);
    const std::int64_t to = std::min<std::int64_t>(last_column, floor_index(xr) >> shift);
    if (from <= to) added += mark_run_of(tiles + r * columns, from, to);  // else off the screen
  };
  mark_row(r0);
  mark_row(r1);
  for (std::int64_t r = r0 + 1; r < r1; ++r) mark_row(r);
  marked_ += added;
}

void DamageMap::merge(const DamageMap& other) {
  if (other.marked_ == 0) return;
  if (other.width_ != width_ || other.height_ != height_) {
    mark_all();
    return;
  }
  if (other.tile_ < tile_) {
    // Finer tiles: each marked one marks the tile it lies in (the sizes are powers of two).
    // Whole words of unmarked tiles are passed over at once.
    const int down = shift_ - other.shift_;
    if (down == 1 && std::endian::native == std::endian::little) {
      merge_halved(other);
      return;
    }
    for (int r = 0; r < other.rows_; ++r) {
      const std::uint8_t* row = other.tiles_.data() + static_cast<std::size_t>(r) * other.columns_;
      std::uint8_t* mine = tiles_.data() + static_cast<std::size_t>(r >> down) * columns_;
      for (int c = 0; c < other.columns_; ++c) {
        if (c + 8 <= other.columns_) {
          std::uint64_t word;
          std::memcpy(&word, row + c, 8);
          if (word == 0) {
            c += 7;
            continue;
          }
        }
        if (row[c] != 0 && mine[c >> down] == 0) {
          mine[c >> down] = 1;
          ++marked_;
        }
      }
    }
    rects_valid_ = false;
    return;
  }
  if (other.tile_ != tile_) {
    // Coarser tiles: each marked one marks the pixels it stands for.
    for (int r = 0; r < other.rows_; ++r) {
      const std::uint8_t* row = other.tiles_.data() + static_cast<std::size_t>(r) * other.columns_;
      for (int c = 0; c < other.columns_; ++c) {
        if (row[c] == 0) continue;
        int end = c;
        while (end < other.columns_ && row[end] != 0) ++end;
        mark_tiles(static_cast<std::int64_t>(c) * other.tile_, static_cast<std::int64_t>(r) * other.tile_,
                   static_cast<std::int64_t>(end) * other.tile_, static_cast<std::int64_t>(r + 1) * other.tile_);
        c = end;
      }
    }
    return;
  }
  // Eight tiles a word: every byte is 0 or 1, so the bits newly set count the tiles.
  const std::size_t n = tiles_.size() - 8;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t mine, theirs;
    std::memcpy(&mine, tiles_.data() + i, 8);
    std::memcpy(&theirs, other.tiles_.data() + i, 8);
    marked_ += bytes_set(theirs & ~mine);
    mine |= theirs;
    std::memcpy(tiles_.data() + i, &mine, 8);
  }
  for (; i < n; ++i) {
    if (other.tiles_[i] != 0 && tiles_[i] == 0) {
      tiles_[i] = 1;
      ++marked_;
    }
  }
  rects_valid_ = false;
}

void DamageMap::merge_halved(const DamageMap& other) {
  // Tiles twice the other's size: each of mine takes two rows of two of its tiles. Eight of its
  // columns at a time, both rows ORed as one word; the OR of each pair of bytes lands in the
  // even byte, and the four even bytes are packed into the four tiles of mine they stand for.
  for (int r = 0; r < rows_; ++r) {
    const std::uint8_t* upper = other.tiles_.data() + static_cast<std::size_t>(2 * r) * other.columns_;
    const std::uint8_t* lower = 2 * r + 1 < other.rows_ ? upper + other.columns_ : nullptr;
    std::uint8_t* mine = tiles_.data() + static_cast<std::size_t>(r) * columns_;
    int c = 0;
    for (; c + 8 <= other.columns_; c += 8) {
      std::uint64_t word, below = 0;
      std::memcpy(&word, upper + c, 8);
      if (lower != nullptr) std::memcpy(&below, lower + c, 8);
      word |= below;
      if (word == 0) continue;
      word = (word | (word >> 8)) & 0x00FF00FF00FF00FFu;
      word = (word | (word >> 8)) & 0x0000FFFF0000FFFFu;
      word = (word | (word >> 16)) & 0x00000000FFFFFFFFu;
      std::uint32_t four = static_cast<std::uint32_t>(word), held;
      std::memcpy(&held, mine + c / 2, 4);
      marked_ += bytes_set(four & ~held);
      held |= four;
      std::memcpy(mine + c / 2, &held, 4);
    }
    for (; c < other.columns_; ++c) {
      const bool marked = upper[c] != 0 || (lower != nullptr && lower[c] != 0);
      if (marked && mine[c / 2] == 0) {
        mine[c / 2] = 1;
        ++marked_;
      }
    }
  }
  rects_valid_ = false;
}

void DamageMap::assign_union(std::span<const DamageMap> maps) {
  for (const DamageMap& m : maps) {
    if (m.width_ != width_ || m.height_ != height_ || m.tile_ != tile_) {
      mark_all();
      return;
    }
  }
  const std::size_t n = tiles_.size() - 8;
  std::int64_t marked = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    for (const DamageMap& m : maps) {
      std::uint64_t theirs;
      std::memcpy(&theirs, m.tiles_.data() + i, 8);
      word |= theirs;
    }
    marked += bytes_set(word);
    std::memcpy(tiles_.data() + i, &word, 8);
  }
  for (; i < n; ++i) {
    std::uint8_t tile = 0;
    for (const DamageMap& m : maps) tile |= m.tiles_[i];
    tiles_[i] = tile;
    marked += tile;
  }
  marked_ = marked;
  rects_valid_ = false;
}

std::int64_t DamageMap::marked_in_tile_row(int r) const {
  if (r < 0 || r >= rows_) return 0;
  const std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(r) * columns_;
  std::int64_t count = 0;
  int c = 0;
  for (; c + 8 <= columns_; c += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + c, 8);
    count += bytes_set(word);
  }
  for (; c < columns_; ++c) count += row[c];
  return count;
}

std::span<const Rect> DamageMap::rects() const {
  if (rects_valid_) return rects_;
  rects_.clear();
  rects_valid_ = true;
  if (marked_ == 0) return rects_;
  std::size_t previous_begin = 0, previous_end = 0;
  for (int r = 0; r < rows_; ++r) {
    const std::size_t row_begin = rects_.size();
    std::size_t above = previous_begin;
    for_each_run(r, r + 1, [&](const Rect& run) {
      // The run straight above, when it is exactly as wide, just grows downwards.
      while (above < previous_end && rects_[above].x < run.x) ++above;
      if (above < previous_end && rects_[above].x == run.x && rects_[above].w == run.w &&
          rects_[above].y + rects_[above].h == run.y) {
        rects_[above].h += run.h;
        // Keep it among this row's runs, so the next row can grow it again.
        rects_.push_back(rects_[above]);
        rects_[above].w = 0;
      } else {
        rects_.push_back(run);
      }
    });
    previous_begin = row_begin;
    previous_end = rects_.size();
  }
  // Grown runs left their old copies behind at width 0.
  rects_.erase(std::remove_if(rects_.begin(), rects_.end(), [](const Rect& r) { return r.w == 0; }), rects_.end());
  return rects_;
}

}  // namespace kaleidra

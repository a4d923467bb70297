#include "gfx/damage.h"

#include <algorithm>
#include <cmath>

namespace kaleidra {

namespace {

int tile_shift(int tile) {
  int shift = 0;
  while (shift < 16 && (1 << shift) < tile) ++shift;
  return shift;
}

// A coordinate turned into a tile index range bound, safe for any double (NaN included).
std::int64_t clamp_coordinate(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (!(v < static_cast<double>(hi))) return hi;
  return static_cast<std::int64_t>(std::floor(v));
}

}  // namespace

DamageMap::DamageMap(int width, int height, int tile)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      tile_(1 << tile_shift(tile)),
      shift_(tile_shift(tile)),
      columns_((width_ + tile_ - 1) / tile_),
      rows_((height_ + tile_ - 1) / tile_),
      tiles_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {
  // The most runs a row of tiles can hold is every other tile marked.
  rects_.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_ / 2 + 1));
}

void DamageMap::clear() {
  if (marked_ != 0) std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{0});
  marked_ = 0;
  rects_valid_ = false;
}

void DamageMap::mark_all() { mark_tiles(0, 0, width_, height_); }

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
  for (std::int64_t r = r0; r <= r1; ++r) {
    std::uint8_t* row = tiles_.data() + r * columns_;
    for (std::int64_t c = c0; c <= c1; ++c) {
      marked_ += row[c] == 0 ? 1 : 0;
      row[c] = 1;
    }
  }
  rects_valid_ = false;
}

void DamageMap::mark(const Rect& r) {
  if (r.w < 1 || r.h < 1) return;
  mark_tiles(r.x, r.y, static_cast<std::int64_t>(r.x) + r.w, static_cast<std::int64_t>(r.y) + r.h);
}

void DamageMap::mark_line(PointF a, PointF b, int width) {
  if (width < 1 || width_ == 0 || height_ == 0) return;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  const double pad = width * 0.70710678118654757 + 2.0;
  const std::int64_t far_w = static_cast<std::int64_t>(width_) + 1, far_h = static_cast<std::int64_t>(height_) + 1;
  const auto mark_box = [&](double xa, double ya, double xb, double yb) {
    mark_tiles(clamp_coordinate(std::min(xa, xb) - pad, -1, far_w), clamp_coordinate(std::min(ya, yb) - pad, -1, far_h),
               clamp_coordinate(std::max(xa, xb) + pad, -1, far_w) + 1,
               clamp_coordinate(std::max(ya, yb) + pad, -1, far_h) + 1);
  };
  // A long line in pieces of about a tile, so a diagonal marks a band, not its whole box.
  // Only a piece count: the square root is plenty (no overflow: the count is capped below).
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double pieces = std::ceil(length / tile_);
  if (!(pieces > 1.0) || pieces > 4096.0) {
    mark_box(a.x, a.y, b.x, b.y);
    return;
  }
  const int n = static_cast<int>(pieces);
  double px = a.x, py = a.y;
  for (int k = 1; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    const double qx = k == n ? b.x : a.x + (b.x - a.x) * t;
    const double qy = k == n ? b.y : a.y + (b.y - a.y) * t;
    mark_box(px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

void DamageMap::merge(const DamageMap& other) {
  if (other.marked_ == 0) return;
  if (other.width_ != width_ || other.height_ != height_) {
    mark_all();
    return;
  }
  if (other.tile_ != tile_) {
    // Finer or coarser tiles: each marked one marks the pixels it stands for.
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
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (other.tiles_[i] != 0 && tiles_[i] == 0) {
      tiles_[i] = 1;
      ++marked_;
    }
  }
  rects_valid_ = false;
}

std::span<const Rect> DamageMap::rects() const {
  if (rects_valid_) return rects_;
  rects_.clear();
  rects_valid_ = true;
  if (marked_ == 0) return rects_;
  std::size_t previous_begin = 0, previous_end = 0;
  for (int r = 0; r < rows_; ++r) {
    const std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(r) * columns_;
    const int y = r * tile_;
    const int h = std::min(height_, y + tile_) - y;
    const std::size_t row_begin = rects_.size();
    std::size_t above = previous_begin;
    int c = 0;
    while (c < columns_) {
      if (row[c] == 0) {
        ++c;
        continue;
      }
      int end = c;
      while (end < columns_ && row[end] != 0) ++end;
      const int x = c * tile_;
      const int w = std::min(width_, end * tile_) - x;
      // The run straight above, when it is exactly as wide, just grows downwards.
      while (above < previous_end && rects_[above].x < x) ++above;
      if (above < previous_end && rects_[above].x == x && rects_[above].w == w && rects_[above].y + rects_[above].h == y) {
        rects_[above].h += h;
        // Keep it among this row's runs, so the next row can grow it again.
        rects_.push_back(rects_[above]);
        rects_[above].w = 0;
      } else {
        rects_.push_back(Rect{x, y, w, h});
      }
      c = end;
    }
    previous_begin = row_begin;
    previous_end = rects_.size();
  }
  // Grown runs left their old copies behind at width 0.
  rects_.erase(std::remove_if(rects_.begin(), rects_.end(), [](const Rect& r) { return r.w == 0; }), rects_.end());
  return rects_;
}

bool DamageMap::covers(const Rect& r) const {
  const std::int64_t x0 = std::max<std::int64_t>(0, r.x), y0 = std::max<std::int64_t>(0, r.y);
  const std::int64_t x1 = std::min<std::int64_t>(width_, static_cast<std::int64_t>(r.x) + std::max(0, r.w));
  const std::int64_t y1 = std::min<std::int64_t>(height_, static_cast<std::int64_t>(r.y) + std::max(0, r.h));
  if (x0 >= x1 || y0 >= y1) return true;
  for (std::int64_t ty = y0 / tile_; ty <= (y1 - 1) / tile_; ++ty)
    for (std::int64_t tx = x0 / tile_; tx <= (x1 - 1) / tile_; ++tx)
      if (tiles_[static_cast<std::size_t>(ty * columns_ + tx)] == 0) return false;
  return true;
}

}  // namespace kaleidra

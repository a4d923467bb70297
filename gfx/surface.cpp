/*
 * Keeps the pixel pointer and the geometry that addresses it in step, for surfaces that own their
 * pixels and for views. An owner's pixels_ points into storage_, so whatever replaces or resizes
 * storage_ must set pixels_ again. Copying turns a view into an owner; moving keeps the kind and
 * leaves the source empty.
 */
#include "gfx/surface.h"

#include <algorithm>
#include <utility>

namespace kaleidra {

Surface::Surface(int width, int height, bool has_alpha)
    : width_(std::max(0, width)), height_(std::max(0, height)), pitch_(std::max(0, width)), has_alpha_(has_alpha) {
  storage_.assign(static_cast<std::size_t>(width_) * height_, 0u);
  pixels_ = storage_.data();
  row_end_ = height_;
}

Surface Surface::wrap(std::uint32_t* pixels, int width, int height, int pitch, bool has_alpha) {
  Surface s;
  s.pixels_ = pixels;
  s.width_ = width;
  s.height_ = height;
  s.pitch_ = pitch;
  s.has_alpha_ = has_alpha;
  s.row_end_ = std::max(0, height);
  return s;
}

Surface::Surface(const Surface& other)
    : width_(other.width_), height_(other.height_), pitch_(other.width_), has_alpha_(other.has_alpha_) {
  // A copy always owns its pixels, packed without padding.
  storage_.resize(static_cast<std::size_t>(width_) * height_);
  row_begin_ = other.row_begin_;
  row_end_ = other.row_end_;
  // Goes row by row because a view's pitch may exceed its width; one block copy would carry the
  // padding along and shift later rows.
  for (int y = 0; y < height_; ++y) std::copy_n(other.row(y), width_, storage_.data() + static_cast<std::size_t>(y) * width_);
  pixels_ = storage_.data();
}

Surface& Surface::operator=(const Surface& other) {
  if (this != &other) {
    // If the allocation throws here, this surface is still unchanged.
    Surface copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this == &other) return *this;
  // Must be decided before storage_ is moved away, which empties the vector this test reads.
  const bool owned = other.pixels_ == other.storage_.data() && !other.storage_.empty();
  storage_ = std::move(other.storage_);
  pixels_ = owned ? storage_.data() : other.pixels_;
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  has_alpha_ = other.has_alpha_;
  row_begin_ = other.row_begin_;
  row_end_ = other.row_end_;
  other.pixels_ = nullptr;
  other.width_ = other.height_ = other.pitch_ = 0;
  other.row_begin_ = other.row_end_ = 0;
  return *this;
}

Rgba Surface::get_pixel(int x, int y) const {
  if (!contains(x, y)) return Rgba(0, 0, 0, 0);
  Rgba c = unpack_pixel(row(y)[x]);
  if (!has_alpha_) c.a = 255;
  return c;
}

void Surface::set_pixel(int x, int y, Rgba c) {
  if (contains(x, y)) row(y)[x] = pixel_value(c);
}

void Surface::reset(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pitch_ = width_;
  const std::size_t n = static_cast<std::size_t>(width_) * height_;
  // The vector never shrinks: going from 100 x 100 to 50 x 50 keeps 10000 entries and clears the
  // first 2500.
  if (storage_.size() < n) storage_.resize(n);
  std::fill_n(storage_.begin(), n, 0u);
  pixels_ = storage_.data();
  row_begin_ = 0;
  row_end_ = height_;
}

void Surface::set_row_window(int begin, int end) {
  row_begin_ = std::clamp(begin, 0, height_);
  // The clamped begin is the lower bound, so with height 10 a window of (8, 3) becomes the empty
  // band [8, 8).
  row_end_ = std::clamp(end, row_begin_, height_);
}

}  // namespace kaleidra

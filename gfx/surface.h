// The drawing target of every raster operation: 32-bit pixels 0xAARRGGBB in native byte order
// (SDL's ARGB8888 / RGB888). The screen has no alpha (whatever is drawn is written opaque); an
// RGBA surface has per-pixel alpha and starts fully transparent. A surface either owns its
// pixels or views memory that belongs to someone else (an SDL window surface).
#pragma once

#include <cstdint>
#include <vector>

#include "core/color.h"

namespace kaleidra {

constexpr std::uint32_t pack_pixel(int r, int g, int b, int a) {
  return (static_cast<std::uint32_t>(a & 0xFF) << 24) | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
         (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}
constexpr Rgba unpack_pixel(std::uint32_t p) {
  return Rgba(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
              static_cast<int>(p >> 24));
}

class Surface {
 public:
  Surface() = default;
  // An owning surface, every pixel 0 (transparent black).
  Surface(int width, int height, bool has_alpha);
  // A view of foreign pixel memory; pitch is in pixels.
  static Surface wrap(std::uint32_t* pixels, int width, int height, int pitch, bool has_alpha);

  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  ~Surface() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  bool has_alpha() const { return has_alpha_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  std::uint32_t* row(int y) { return pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_; }
  const std::uint32_t* row(int y) const { return pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_; }
  std::uint32_t* data() { return pixels_; }
  const std::uint32_t* data() const { return pixels_; }

  // For tests and slow paths. On the screen the alpha reads 255. Outside the surface
  // get_pixel reads (0, 0, 0, 0) and set_pixel does nothing.
  Rgba get_pixel(int x, int y) const;
  void set_pixel(int x, int y, Rgba c);
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The rows drawing may change: [row_begin, row_end), every row unless a band is set. The
  // operations that keep to a band (fill_rect, draw_line and the particles' glow blend) work out
  // their pixels from the whole surface exactly as without one and only write fewer rows, so
  // bands drawn one after the other, or side by side on two threads, make the same picture.
  int row_begin() const { return row_begin_; }
  int row_end() const { return row_end_; }
  // Clamped to the surface; an empty band (end <= begin) lets nothing be drawn.
  void set_row_window(int begin, int end);
  void clear_row_window() { set_row_window(0, height_); }

  // Makes an owning surface width x height and fully transparent, reusing its memory when it
  // is large enough: scratch surfaces are reset, not reallocated, every frame.
  void reset(int width, int height);

  // The packed value a colour is stored as on this surface (opaque on the screen). Channels
  // outside 0..255 are clamped rather than wrapped: 256 must not turn into 0.
  std::uint32_t pixel_value(Rgba c) const {
    return pack_pixel(clamp_channel(c.r), clamp_channel(c.g), clamp_channel(c.b), has_alpha_ ? clamp_channel(c.a) : 255);
  }
  static constexpr int clamp_channel(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

 private:
  std::vector<std::uint32_t> storage_;
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  bool has_alpha_ = false;
  int row_begin_ = 0;
  int row_end_ = 0;
};

}  // namespace kaleidra

/*
 * Repacks a surface's 32-bit pixels into one tightly packed RGB buffer, then has libpng encode and
 * write it in a single call.
 */
#include "tools/png_file.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kaleidra {

bool write_png(const Surface& surface, const std::string& path) {
  if (surface.empty()) return false;
  const int w = surface.width();
  const int h = surface.height();
  // Widening before multiplying keeps the byte count from overflowing int.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = surface.row(y);
    for (int x = 0; x < w; ++x) {
      // The top byte is dropped: 0xFF102030 is stored as 10, 20, 30 hex, the R, G, B order
      // PNG_FORMAT_RGB expects.
      const std::uint32_t p = row[x];
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
    }
  }

  png_image image;
  // libpng requires its opaque pointer to be null before first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  // libpng's simplified writer stores no time stamp, so the same pixels give the same bytes.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace kaleidra

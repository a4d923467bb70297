/*
 * Exercises the basic contract of Surface: initial contents, pixel packing, bounds, resizing,
 * wrapped memory, copying and moving. Each test writes a few pixels through one route and reads
 * them back through another, so storage and access are checked against each other. Surfaces made
 * with wrap draw into the caller's vector, which must outlive them, whereas a copy is expected to
 * stand apart from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/raster.h"
#include "gfx/surface.h"

namespace kaleidra {
namespace {

TEST(Surface, NewRgbaSurfaceIsFullyTransparent) {
  const Surface s(3, 2, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.get_pixel(x, y), Rgba(0, 0, 0, 0));
}

TEST(Surface, ScreenReadsOpaqueWhateverIsStoredInItsPaddingByte) {
  // The top byte is 0, which an RGBA surface would report as alpha 0; a screen must ignore it and
  // answer 255.
  std::vector<std::uint32_t> memory{0x00102030u};
  const Surface screen = Surface::wrap(memory.data(), 1, 1, 1, false);
  EXPECT_EQ(screen.get_pixel(0, 0), Rgba(0x10, 0x20, 0x30, 255));
}

TEST(Surface, ColourWrittenOpaqueOnScreenAndWithItsAlphaOnRgba) {
  Surface screen(1, 1, false);
  Surface rgba(1, 1, true);
  screen.set_pixel(0, 0, Rgba(1, 2, 3, 40));
  rgba.set_pixel(0, 0, Rgba(1, 2, 3, 40));
  EXPECT_EQ(screen.data()[0], 0xFF010203u);
  EXPECT_EQ(rgba.data()[0], 0x28010203u);
  // An Rgb colour carries no alpha, so the stored 40 must be replaced by 255 and not kept.
  rgba.set_pixel(0, 0, Rgb{9, 8, 7});
  EXPECT_EQ(rgba.get_pixel(0, 0), Rgba(9, 8, 7, 255));
}

TEST(Surface, ChannelsOutsideTheByteRangeAreClampedNotWrapped) {
  Surface s(1, 1, true);
  s.set_pixel(0, 0, Rgba(256, -1, 300, 1000));
  EXPECT_EQ(s.get_pixel(0, 0), Rgba(255, 0, 255, 255));
}

TEST(Surface, PixelAccessOutsideIsHarmless) {
  Surface s(2, 2, true);
  s.set_pixel(-1, 0, Rgba(1, 1, 1, 1));
  s.set_pixel(2, 1, Rgba(1, 1, 1, 1));
  s.set_pixel(0, 2, Rgba(1, 1, 1, 1));
  EXPECT_EQ(s.get_pixel(5, 5), Rgba(0, 0, 0, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(s.get_pixel(x, y), Rgba(0, 0, 0, 0));
}

TEST(Surface, NegativeSizesMakeAnEmptySurface) {
  const Surface s(-4, 3, true);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.width(), 0);
}

TEST(Surface, ResetReusesMemoryAndClearsToTransparent) {
  Surface s(40, 40, true);
  fill(s, Rgba(1, 2, 3, 4));
  const std::uint32_t* before = s.data();
  // 10 x 12 needs 120 pixels of the 1600 already held, so the data pointer must not change, while
  // the pitch shrinks to the new width.
  s.reset(10, 12);
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s.width(), 10);
  EXPECT_EQ(s.height(), 12);
  EXPECT_EQ(s.pitch(), 10);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(s.get_pixel(x, y), Rgba(0, 0, 0, 0));
  s.reset(40, 40);
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s.get_pixel(39, 39), Rgba(0, 0, 0, 0));
}

TEST(Surface, WrappedMemoryHonoursThePitch) {
  // 3 x 2 pixels in rows of 5: the padding must stay untouched.
  std::vector<std::uint32_t> memory(10, 0x12345678u);
  Surface view = Surface::wrap(memory.data(), 3, 2, 5, false);
  fill(view, Rgba(0, 0, 0));
  // Row 1 begins at index 5, so indices 3, 4, 8 and 9 are padding and keep their old value.
  const std::vector<std::uint32_t> expected{0xFF000000u, 0xFF000000u, 0xFF000000u, 0x12345678u, 0x12345678u,
                                            0xFF000000u, 0xFF000000u, 0xFF000000u, 0x12345678u, 0x12345678u};
  EXPECT_EQ(memory, expected);
}

TEST(Surface, CopyOfAViewOwnsPackedPixels) {
  std::vector<std::uint32_t> memory{1, 2, 99, 3, 4, 99};
  const Surface view = Surface::wrap(memory.data(), 2, 2, 3, true);
  Surface copy(view);
  // Overwriting the source after the copy shows whether the copy still points into it: a shared
  // buffer would read 0 here.
  memory.assign(6, 0);
  EXPECT_EQ(copy.pitch(), 2);
  EXPECT_EQ(copy.row(1)[1], 4u);
  EXPECT_EQ(copy.row(0)[0], 1u);
}

TEST(Surface, MoveKeepsPixelsAndEmptiesTheSource) {
  Surface a(2, 2, true);
  a.set_pixel(1, 1, Rgba(5, 6, 7, 8));
  Surface b(std::move(a));
  EXPECT_EQ(b.get_pixel(1, 1), Rgba(5, 6, 7, 8));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  Surface c;
  c = std::move(b);
  EXPECT_EQ(c.get_pixel(1, 1), Rgba(5, 6, 7, 8));
}

}  // namespace
}  // namespace kaleidra

/*
 * Checks how a Surface stores, reads and hands over 32-bit pixels, and how drawing respects its
 * pitch and its row window. Every test builds its own small surfaces, owned or wrapped round local
 * memory, so the tests share no state and can run in any order. Pixels are read back through
 * get_pixel, or as raw words through data() and row() where the packed layout matters. The last
 * argument of the constructor and of wrap chooses between RGBA storage and a screen, whose pixels
 * read opaque.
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
  std::vector<std::uint32_t> memory{0x00102030u};
  const Surface screen = Surface::wrap(memory.data(), 1, 1, 1, false);
  EXPECT_EQ(screen.get_pixel(0, 0), Rgba(0x10, 0x20, 0x30, 255));
}

TEST(Surface, ColourWrittenOpaqueOnScreenAndWithItsAlphaOnRgba) {
  Surface screen(1, 1, false);
  Surface rgba(1, 1, true);
  screen.set_pixel(0, 0, Rgba(1, 2, 3, 40));
  rgba.set_pixel(0, 0, Rgba(1, 2, 3, 40));
  // Words are packed alpha, red, green, blue from the top byte down: the alpha of 40 is 0x28 on
  // the RGBA surface, while the screen stores 0xFF in its place.
  EXPECT_EQ(screen.data()[0], 0xFF010203u);
  EXPECT_EQ(rgba.data()[0], 0x28010203u);
  rgba.set_pixel(0, 0, Rgb{9, 8, 7});
  EXPECT_EQ(rgba.get_pixel(0, 0), Rgba(9, 8, 7, 255));
}

TEST(Surface, ChannelsOutsideTheByteRangeAreClampedNotWrapped) {
  Surface s(1, 1, true);
  // Wrapping to a byte would turn 256 into 0, -1 into 255 and 300 into 44, so each value tells
  // clamping from truncation.
  s.set_pixel(0, 0, Rgba(256, -1, 300, 1000));
  EXPECT_EQ(s.get_pixel(0, 0), Rgba(255, 0, 255, 255));
}

TEST(Surface, PixelAccessOutsideIsHarmless) {
  Surface s(2, 2, true);
  s.set_pixel(-1, 0, Rgba(1, 1, 1, 1));
  // Without a bounds check, x = 2 in row 1 would be index 1 * 2 + 2 = 4, one past the four pixels.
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
  s.reset(10, 12);
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s.width(), 10);
  EXPECT_EQ(s.height(), 12);
  EXPECT_EQ(s.pitch(), 10);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(s.get_pixel(x, y), Rgba(0, 0, 0, 0));
  // Growing back to 40 x 40 must stay in the first allocation, and pixel (39, 39), last filled
  // with (1, 2, 3, 4), must come back cleared.
  s.reset(40, 40);
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s.get_pixel(39, 39), Rgba(0, 0, 0, 0));
}

TEST(Surface, WrappedMemoryHonoursThePitch) {
  // 3 x 2 pixels in rows of 5: the padding must stay untouched.
  std::vector<std::uint32_t> memory(10, 0x12345678u);
  Surface view = Surface::wrap(memory.data(), 3, 2, 5, false);
  fill(view, Rgba(0, 0, 0));
  const std::vector<std::uint32_t> expected{0xFF000000u, 0xFF000000u, 0xFF000000u, 0x12345678u, 0x12345678u,
                                            0xFF000000u, 0xFF000000u, 0xFF000000u, 0x12345678u, 0x12345678u};
  EXPECT_EQ(memory, expected);
}

TEST(Surface, CopyOfAViewOwnsPackedPixels) {
  std::vector<std::uint32_t> memory{1, 2, 99, 3, 4, 99};
  // The pitch counts pixels, so row 1 starts at index 3 and the 99s are padding that the copy
  // drops.
  const Surface view = Surface::wrap(memory.data(), 2, 2, 3, true);
  Surface copy(view);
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

namespace kaleidra {
namespace {

TEST(Surface, RowWindowIsEveryRowUntilSetAndIsClampedToTheSurface) {
  Surface s(5, 7, false);
  EXPECT_EQ(s.row_begin(), 0);
  EXPECT_EQ(s.row_end(), 7);
  s.set_row_window(-3, 4);
  EXPECT_EQ(s.row_begin(), 0);
  EXPECT_EQ(s.row_end(), 4);
  // An end before the beginning is raised to it, giving 6..6 instead of a reversed range.
  s.set_row_window(6, 2);  // empty: nothing may be drawn
  EXPECT_EQ(s.row_begin(), 6);
  EXPECT_EQ(s.row_end(), 6);
  s.set_row_window(2, 99);
  EXPECT_EQ(s.row_end(), 7);
  // A reset also drops the window of 2..7 and opens every row of the new size.
  s.reset(3, 3);
  EXPECT_EQ(s.row_begin(), 0);
  EXPECT_EQ(s.row_end(), 3);
  std::uint32_t memory[12] = {};
  const Surface view = Surface::wrap(memory, 3, 4, 3, false);
  EXPECT_EQ(view.row_begin(), 0);
  EXPECT_EQ(view.row_end(), 4);
}

// A filled rectangle drawn through a band is the full rectangle on the band's rows and leaves
// every other row alone.
TEST(Surface, FillRectKeepsToTheRowWindow) {
  struct Case {
    int begin, end, x, y, w, h;
  };
  // The rectangle at y = 3 with height 4 fills rows 3 to 6. Band 4..6 cuts it to rows 4 and 5,
  // 0..3 ends just above it and 7..10 starts just below it. The last three try an empty band, a
  // rectangle hanging over all four sides, and one running past the bottom.
  const Case cases[] = {{0, 10, 2, 3, 5, 4}, {4, 6, 2, 3, 5, 4}, {0, 3, 2, 3, 5, 4}, {7, 10, 2, 3, 5, 4},
                        {5, 5, 0, 0, 9, 10}, {3, 8, -4, -4, 40, 40}, {9, 10, 0, 8, 3, 5}};
  const Rgba colour(200, 100, 50);
  for (const Case& c : cases) {
    Surface full(9, 10, false), banded(9, 10, false);
    fill_rect(full, colour, c.x, c.y, c.w, c.h);
    banded.set_row_window(c.begin, c.end);
    fill_rect(banded, colour, c.x, c.y, c.w, c.h);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool inside = y >= c.begin && y < c.end;
        // Rows outside the band were never written, and a screen's zeroed pixels read as opaque
        // black.
        EXPECT_EQ(banded.get_pixel(x, y), inside ? full.get_pixel(x, y) : Rgba(0, 0, 0))
            << "band " << c.begin << ".." << c.end << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace kaleidra

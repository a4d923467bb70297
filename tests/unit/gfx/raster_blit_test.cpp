/*
 * Holds blit_alpha, blit_multiply and their per-pixel counterparts to results worked out by hand
 * and to the functions in namespace reference. Channel arithmetic is compared over the full range
 * of byte values: the blend tests look their answers up in a table built once before them, the
 * multiply tests compute them as they go. Other tests fix where a source lands, how it is clipped,
 * and what becomes of the alpha byte on targets with and without an alpha channel. Random inputs
 * come from fixed seeds, so a failing case returns on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gfx/raster.h"
#include "gfx/blit_pixel.h"
#include "gfx/raster_reference.h"
#include "raster_test_util.h"

namespace kaleidra {
namespace {

// A 1x1 blend of one source pixel over one target pixel.
Rgba blend_one(Rgba src, Rgba dst, bool target_alpha) {
  Surface target(1, 1, target_alpha);
  target.set_pixel(0, 0, dst);
  Surface source(1, 1, true);
  source.set_pixel(0, 0, src);
  blit_alpha(target, source, 0.0, 0.0);
  return target.get_pixel(0, 0);
}

// One channel's sum: expected is (s * a + d * (255 - a)) / 255, rounded to the nearest integer.
// For {200, 100, 64} that is 12800 + 19100 = 31900, and 125.1 gives 125. As 255 is odd, no integer
// over 255 lies exactly halfway, so there is no tie to settle.
struct BlendCase {
  int s, d, a, expected;
};

class BlendRounding : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendRounding, RoundsToNearest) {
  const BlendCase& c = GetParam();
  // The three channels carry the same value, so a lane that rounds differently fails too. The
  // target has no alpha channel, hence the 255 expected in the fourth.
  const Rgba out = blend_one(Rgba(c.s, c.s, c.s, c.a), Rgba(c.d, c.d, c.d), false);
  EXPECT_EQ(out, Rgba(c.expected, c.expected, c.expected, 255));
}

// 128 / 255 and 127 / 255 lie on either side of one half: truncating would fail the first,
// rounding up the second.
INSTANTIATE_TEST_SUITE_P(WorkedValues, BlendRounding,
                         ::testing::Values(BlendCase{255, 0, 128, 128},   // 32640 / 255 = 128
                                           BlendCase{0, 255, 128, 127},   // 32385 / 255 = 127
                                           BlendCase{200, 100, 64, 125},  // 31900 / 255 = 125.1
                                           BlendCase{10, 20, 1, 20},      // 5090 / 255 = 19.96
                                           BlendCase{255, 0, 1, 1},       // 255 / 255
                                           BlendCase{0, 255, 254, 1},     // 255 / 255
                                           BlendCase{1, 0, 128, 1},       // 128 / 255 = 0.502
                                           BlendCase{1, 0, 127, 0},       // 127 / 255 = 0.498
                                           BlendCase{77, 33, 0, 33},      // a = 0 keeps the target
                                           BlendCase{77, 33, 255, 77}));  // a = 255 copies the source

TEST(BlitAlpha, AlphaOnAnRgbaTargetCombinesLikeStackedFilm) {
  // Colour is mixed with the target's stored colour and not divided by the resulting alpha: over
  // transparent black, red 255 at alpha 128 becomes 128.
  EXPECT_EQ(blend_one(Rgba(255, 0, 0, 128), Rgba(0, 0, 0, 0), true), Rgba(128, 0, 0, 128));
  EXPECT_EQ(blend_one(Rgba(255, 0, 0, 128), Rgba(0, 0, 255, 255), true), Rgba(128, 0, 127, 255));
  // 50 + round(100 * 205 / 255 = 80.4)
  EXPECT_EQ(blend_one(Rgba(0, 0, 0, 50), Rgba(0, 0, 0, 100), true), Rgba(0, 0, 0, 130));
  // A source alpha of 0 keeps the target's alpha of 7 as well as its colour; 255 replaces both.
  EXPECT_EQ(blend_one(Rgba(1, 2, 3, 0), Rgba(4, 5, 6, 7), true), Rgba(4, 5, 6, 7));
  EXPECT_EQ(blend_one(Rgba(1, 2, 3, 255), Rgba(4, 5, 6, 7), true), Rgba(1, 2, 3, 255));
}

TEST(BlitAlpha, ScreenStaysOpaque) {
  Surface screen(1, 1, false);
  screen.data()[0] = 0x00405060u;  // a padding byte of 0, as SDL may leave it
  Surface glow(1, 1, true);
  glow.set_pixel(0, 0, Rgba(255, 255, 255, 27));
  blit_alpha(screen, glow, 0, 0);
  // Reads the raw word, so that the stored byte itself is checked. In the next line red is (255 *
  // 27 + 64 * 228) / 255 = 84.2, hence 0x40 + 20.
  EXPECT_EQ(screen.data()[0] >> 24, 255u);
  EXPECT_EQ(screen.get_pixel(0, 0), Rgba(0x40 + 20, 0x50 + 19, 0x60 + 17, 255));
}

// The reference blend of every (s, d, a), tabulated once: 16.7 million entries, alpha
// innermost so that the walks below stay close in memory. The loops work on raw pointers so
// that an unoptimised build still runs them in seconds.
class ExhaustiveBlend : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the tests share the tables. The nesting s, d, a
  // puts each entry at s << 16 | d << 8 | a, which expected() counts on.
  static void SetUpTestSuite() {
    table_ = new std::vector<std::uint8_t>(std::size_t{1} << 24);
    alpha_ = new std::vector<std::uint8_t>(std::size_t{1} << 16);
    std::uint8_t* t = table_->data();
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        for (int a = 0; a < 256; ++a) *t++ = static_cast<std::uint8_t>(reference::blend_channel(s, d, a));
    // Holds the resulting alpha for a target alpha of d ^ 0xA5, the one target_pixel() stores. The
    // sum fits a byte: the product is at most 255 - a.
    for (int d = 0; d < 256; ++d)
      for (int a = 0; a < 256; ++a)
        (*alpha_)[std::size_t(d) << 8 | std::size_t(a)] =
            static_cast<std::uint8_t>(a + reference::multiply_channel(d ^ 0xA5, 255 - a));
  }
  static void TearDownTestSuite() {
    delete table_;
    delete alpha_;
    table_ = nullptr;
    alpha_ = nullptr;
  }
  // The source and target pixels that put (s, d, a) into the red lane and mirrored
  // combinations into the others, with the target's alpha as the fourth.
  static std::uint32_t source_pixel(unsigned s, unsigned a) {
    return a << 24 | s << 16 | (255 - s) << 8 | (s ^ 0x5A);
  }
  // XOR with a constant maps the 256 byte values one to one, so the target's alpha takes each
  // value once as d runs through its range.
  static std::uint32_t target_pixel(unsigned d) { return (d ^ 0xA5) << 24 | d << 16 | d << 8 | (255 - d); }
  // Looks up, for each lane, the pair that source_pixel() and target_pixel() put there, so the
  // three functions must change together. Blue, for one, is s ^ 0x5A over 255 - d.
  static std::uint32_t expected(unsigned s, unsigned d, unsigned a, bool target_alpha) {
    const std::uint8_t* t = table_->data();
    auto ref = [t, a](unsigned s_, unsigned d_) -> std::uint32_t { return t[(s_ << 16) | (d_ << 8) | a]; };
    const std::uint32_t alpha = target_alpha ? (*alpha_)[d << 8 | a] : 255u;
    return alpha << 24 | ref(s, d) << 16 | ref(255 - s, d) << 8 | ref(s ^ 0x5A, 255 - d);
  }
  static std::vector<std::uint8_t>* table_;
  static std::vector<std::uint8_t>* alpha_;
};
std::vector<std::uint8_t>* ExhaustiveBlend::table_ = nullptr;
std::vector<std::uint8_t>* ExhaustiveBlend::alpha_ = nullptr;

TEST_F(ExhaustiveBlend, BlitAlphaEqualsTheReferenceForAllInputs) {
  // One row per (s, d) with alpha 0..255 along it, so that neighbouring pixels differ in
  // alpha; blitted in slabs of 16 values of s. The screen differs only in its forced alpha
  // byte: a sample of slabs covers it.
  int mismatches = 0;
  constexpr unsigned SLAB = 16;
  Surface source(256, SLAB * 256, true);
  Surface rgba(256, SLAB * 256, true);
  Surface screen(256, SLAB * 256, false);
  for (bool target_alpha : {true, false}) {
    Surface& target = target_alpha ? rgba : screen;
    // The screen steps by 80, so s0 is 0, 80, 160 and 240. The last slab ends at s = 255, which
    // keeps s within a byte.
    for (unsigned s0 = 0; s0 < 256; s0 += target_alpha ? SLAB : 5 * SLAB) {
      // Both pointers run through the whole surface without row(), which counts on rows that
      // follow each other without padding. The target is written afresh for each slab because the
      // blit has replaced its pixels.
      std::uint32_t* sp = source.data();
      std::uint32_t* tp = target.data();
      for (unsigned s = s0; s < s0 + SLAB; ++s)
        for (unsigned d = 0; d < 256; ++d)
          for (unsigned a = 0; a < 256; ++a) {
            *sp++ = source_pixel(s, a);
            *tp++ = target_pixel(d);
          }
      blit_alpha(target, source, 0.0, 0.0);
      tp = target.data();
      for (unsigned s = s0; s < s0 + SLAB; ++s)
        for (unsigned d = 0; d < 256; ++d)
          for (unsigned a = 0; a < 256; ++a, ++tp)
            if (*tp != expected(s, d, a, target_alpha) && ++mismatches <= 5)
              ADD_FAILURE() << "s=" << s << " d=" << d << " a=" << a << (target_alpha ? " rgba" : " screen");
    }
  }
  // Mismatches go on being counted after the fifth, the last one printed, so this gives the total
  // without a flood of messages.
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ExhaustiveBlend, PerPixelBlendEqualsTheReferenceForAllInputs) {
  // The per-pixel path, used at the ends of rows.
  int mismatches = 0;
  for (unsigned s = 0; s < 256; ++s)
    for (unsigned d = 0; d < 256; ++d)
      for (unsigned a = 0; a < 256; ++a)
        if (raster_detail::blend_pixel(source_pixel(s, a), target_pixel(d), true) != expected(s, d, a, true) &&
            ++mismatches <= 5)
          ADD_FAILURE() << "s=" << s << " d=" << d << " a=" << a;
  EXPECT_EQ(mismatches, 0);
  // Without target alpha one pixel is compared: red is (10 * 100 + 200 * 155) / 255 = 125.49, so
  // 125, and the alpha byte is 255.
  EXPECT_EQ(raster_detail::blend_pixel(source_pixel(10, 100), target_pixel(200), false), expected(10, 200, 100, false));
}

TEST(BlitMultiply, BlitEqualsTheReferenceForAllInputs) {
  // One 256 x 256 blit holds every (t, s) in each lane.
  for (bool target_alpha : {true, false}) {
    Surface source(256, 256, true);
    Surface target(256, 256, target_alpha);
    for (int t = 0; t < 256; ++t) {
      for (int s = 0; s < 256; ++s) {
        // Each lane still meets all 65536 pairs, since 255 - s and 255 - t only reverse the order
        // in which the values come.
        source.row(t)[s] = pack_pixel(s, 255 - s, s, 255 - s);
        target.row(t)[s] = pack_pixel(t, t, 255 - t, t);
      }
    }
    blit_multiply(target, source, 0, 0);
    int mismatches = 0;
    for (int t = 0; t < 256; ++t) {
      for (int s = 0; s < 256; ++s) {
        const int alpha = target_alpha ? reference::multiply_channel(t, 255 - s) : 255;
        const std::uint32_t expected = pack_pixel(reference::multiply_channel(t, s), reference::multiply_channel(t, 255 - s),
                                                  reference::multiply_channel(255 - t, s), alpha);
        mismatches += target.row(t)[s] != expected;
      }
    }
    EXPECT_EQ(mismatches, 0) << (target_alpha ? "rgba" : "screen");
  }
}

TEST(BlitMultiply, PerPixelMultiplyEqualsTheReferenceForAllInputs) {
  int mismatches = 0;
  for (int t = 0; t < 256; ++t) {
    for (int s = 0; s < 256; ++s) {
      const std::uint32_t src = pack_pixel(s, 255 - s, s, 255 - s);
      const std::uint32_t dst = pack_pixel(t, t, 255 - t, t);
      const std::uint32_t expected =
          pack_pixel(reference::multiply_channel(t, s), reference::multiply_channel(t, 255 - s),
                     reference::multiply_channel(255 - t, s), reference::multiply_channel(t, 255 - s));
      if (raster_detail::multiply_pixel(src, dst, true) != expected) ++mismatches;
      // Alpha is the top byte, so the OR leaves the colours as they are and expects an opaque
      // pixel.
      if (raster_detail::multiply_pixel(src, dst, false) != (expected | 0xFF000000u)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct PositionCase {
  double x, y;
  int expected_x, expected_y;
};

class BlitAlphaPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(BlitAlphaPosition, RoundsDown) {
  // A 2x2 source whose top-left pixel is marked: where it lands, or where it would land.
  const PositionCase& c = GetParam();
  Surface source(2, 2, true);
  fill(source, Rgba(0, 0, 255, 255));
  source.set_pixel(0, 0, Rgba(255, 0, 0, 255));
  Surface screen(6, 6, false);
  blit_alpha(screen, source, c.x, c.y);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      Rgba expected(0, 0, 0, 255);
      // A corner at (-1, -1) matches no screen pixel; then only the source's lower right pixel
      // shows, blue at (0, 0).
      if (x == c.expected_x && y == c.expected_y) {
        expected = Rgba(255, 0, 0, 255);
      } else if (x >= c.expected_x && x < c.expected_x + 2 && y >= c.expected_y && y < c.expected_y + 2) {
        expected = Rgba(0, 0, 255, 255);
      }
      ASSERT_EQ(screen.get_pixel(x, y), expected) << x << "," << y;
    }
  }
}

// Negative fractions tell rounding down from dropping the fraction: -0.5 must give -1, not 0. At x
// = -1.0000001 the source covers columns -2 and -1 and the screen stays black, where dropping the
// fraction would leave one column visible.
INSTANTIATE_TEST_SUITE_P(Floats, BlitAlphaPosition,
                         ::testing::Values(PositionCase{2.9, 1.0, 2, 1}, PositionCase{-0.5, 0.0, -1, 0},
                                           PositionCase{0.0, -0.5, 0, -1}, PositionCase{-0.0, 3.999, 0, 3},
                                           PositionCase{1.5, 2.0000001, 1, 2}, PositionCase{4.2, 4.7, 4, 4},
                                           PositionCase{5.0, 5.0, 5, 5}, PositionCase{-1.0, -1.0, -1, -1},
                                           PositionCase{-1.0000001, 2, -2, 2}));

TEST(BlitAlpha, ClipsAtEveryEdgeAndOutside) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> channel(0, 255);
  Surface source(7, 5, true);
  // The compiler chooses the order in which a call's arguments are evaluated, so channels may swap
  // between builds. Both blits read this one source, so the comparison still holds.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) source.set_pixel(x, y, Rgba(channel(gen), channel(gen), channel(gen), channel(gen)));
  for (bool target_alpha : {false, true}) {
    // The positions start and end with the source wholly outside: x = -8.5 puts it on columns -9
    // to -3, x = 12.5 on 12 and beyond. Steps of 1.25 and 1.75 are exact in binary, so they do not
    // drift.
    for (double y = -6.5; y <= 10.5; y += 1.25) {
      for (double x = -8.5; x <= 12.5; x += 1.75) {
        Surface fast(10, 8, target_alpha);
        fill(fast, Rgba(10, 200, 30, 90));
        Surface ref(fast);
        blit_alpha(fast, source, x, y);
        reference::blit_alpha(ref, source, x, y);
        ASSERT_TRUE(testing::same_pixels(fast, ref)) << x << "," << y << ": " << testing::first_difference(fast, ref);
      }
    }
  }
}

TEST(BlitAlpha, NonFiniteAndHugePositionsDrawNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  Surface source(3, 3, true);
  fill(source, Rgba(255, 255, 255, 255));
  // 3e9 is finite but above INT_MAX, and converting such a value or NaN to int is undefined in
  // C++, so the range has to be checked while the position is still a double.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 3e9, -3e9}) {
    Surface screen(4, 4, false);
    blit_alpha(screen, source, bad, 0.0);
    blit_alpha(screen, source, 0.0, bad);
    EXPECT_EQ(testing::count_pixels(screen, Rgba(0, 0, 0, 255)), 16) << bad;
  }
}

TEST(BlitAlpha, OpaqueSourceWithoutAlphaIsCopied) {
  Surface target(2, 1, true);
  Surface source(1, 1, false);
  // The padding byte is 0; read as alpha, it would make the pixel vanish.
  source.data()[0] = 0x00112233u;
  blit_alpha(target, source, 1, 0);
  EXPECT_EQ(target.get_pixel(1, 0), Rgba(0x11, 0x22, 0x33, 255));
  EXPECT_EQ(target.get_pixel(0, 0), Rgba(0, 0, 0, 0));
}

TEST(BlitAlpha, ASurfaceBlittedOntoItselfActsLikeACopy) {
  Surface s(6, 6, true);
  std::mt19937 gen(9);
  for (int i = 0; i < 36; ++i) s.data()[i] = static_cast<std::uint32_t>(gen());
  Surface expected(s);
  // Gives the expected result a source that the blit does not write to. Blitted onto itself, s
  // moves by (1, 2), so a plain top-down walk would read row 2 after overwriting it.
  const Surface copy(s);
  blit_alpha(expected, copy, 1.5, 2.0);
  blit_alpha(s, s, 1.5, 2.0);
  EXPECT_TRUE(testing::same_pixels(s, expected)) << testing::first_difference(s, expected);
}

TEST(BlitMultiply, TheMaskKeepsTheFaceAndClearsTheRest) {
  Surface texture(3, 1, true);
  texture.set_pixel(0, 0, Rgba(10, 20, 30, 255));
  texture.set_pixel(1, 0, Rgba(40, 50, 60, 255));
  texture.set_pixel(2, 0, Rgba(200, 100, 50, 200));
  // Pixel 1 of the mask is not set and stays transparent black, which clears all four channels of
  // the texture there. Opaque white multiplies by 255 / 255 and changes nothing.
  Surface mask(3, 1, true);
  mask.set_pixel(0, 0, Rgba(255, 255, 255, 255));
  mask.set_pixel(2, 0, Rgba(128, 255, 0, 64));
  blit_multiply(texture, mask, 0, 0);
  EXPECT_EQ(texture.get_pixel(0, 0), Rgba(10, 20, 30, 255));
  EXPECT_EQ(texture.get_pixel(1, 0), Rgba(0, 0, 0, 0));
  // 200*128/255 = 100.4, 100, 0, 200*64/255 = 50.2
  EXPECT_EQ(texture.get_pixel(2, 0), Rgba(100, 100, 0, 50));
}

TEST(BlitMultiply, OnTheScreenOnlyColourIsMultiplied) {
  Surface screen(2, 1, false);
  fill(screen, Rgba(100, 200, 255));
  Surface source(2, 1, true);
  source.set_pixel(0, 0, Rgba(0, 0, 0, 0));
  // The source's alpha of 9 has no effect here. Green is 200 * 128 / 255 = 100.4, so 100.
  source.set_pixel(1, 0, Rgba(255, 128, 51, 9));
  blit_multiply(screen, source, 0, 0);
  EXPECT_EQ(screen.get_pixel(0, 0), Rgba(0, 0, 0, 255));
  EXPECT_EQ(screen.get_pixel(1, 0), Rgba(100, 100, 51, 255));
  EXPECT_EQ(screen.data()[1] >> 24, 255u);
}

TEST(BlitMultiply, ClipsAtEveryEdgeAndOutside) {
  std::mt19937 gen(4);
  Surface source(5, 4, true);
  for (int i = 0; i < 20; ++i) {
    const std::uint32_t r = static_cast<std::uint32_t>(gen());
    // Opaque white and transparent black, the mask's two values, beside arbitrary ones.
    source.data()[i] = i % 3 == 0 ? 0xFFFFFFFFu : (i % 3 == 1 ? 0u : r);
  }
  for (int y = -5; y <= 9; ++y) {
    // At -6 and -5 the source, 5 wide, lies wholly left of the target, at 9 and 10 wholly right of
    // it.
    for (int x = -6; x <= 10; ++x) {
      Surface fast(9, 8, true);
      for (int i = 0; i < 72; ++i) fast.data()[i] = static_cast<std::uint32_t>(gen());
      Surface ref(fast);
      blit_multiply(fast, source, x, y);
      reference::blit_multiply(ref, source, x, y);
      ASSERT_TRUE(testing::same_pixels(fast, ref)) << x << "," << y << ": " << testing::first_difference(fast, ref);
    }
  }
}

TEST(BlitMultiply, ExtremePositionsAndEmptySurfacesAreSafe) {
  Surface target(4, 4, true);
  fill(target, Rgba(1, 2, 3, 4));
  // The source stays transparent black, so a multiply that reached the target would clear pixels
  // and lower the count. Positions -3 and 4 are the nearest that miss; at INT_MAX, position plus
  // width no longer fits an int.
  Surface source(3, 3, true);
  for (int v : {INT_MIN, INT_MIN + 1, -3, 4, INT_MAX - 1, INT_MAX}) {
    blit_multiply(target, source, v, 0);
    blit_multiply(target, source, 0, v);
    blit_multiply(target, source, v, v);
  }
  // Stands in as an empty source, then as an empty target. The calls that draw onto it have no
  // pixels to compare and need only return.
  Surface nothing;
  blit_multiply(target, nothing, 0, 0);
  blit_multiply(nothing, source, 0, 0);
  blit_alpha(nothing, source, 0, 0);
  EXPECT_EQ(testing::count_pixels(target, Rgba(1, 2, 3, 4)), 16);
}

}  // namespace
}  // namespace kaleidra

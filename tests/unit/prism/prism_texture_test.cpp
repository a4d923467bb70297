// Face textures: the block grid, its loop order, one random draw per block, and the seams.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/random.h"
#include "prism/heptagonal_prism.h"
#include "prism_test_support.h"

namespace kaleidra {
namespace {

using prism_testing::ViewMetricsTest;

constexpr Rgba CLEAR(0, 0, 0, 0);

// The draws create_pixel_texture will make after rng() is seeded with `seed`.
std::vector<int> replay_draws(std::uint64_t seed, int count) {
  rng().seed(seed);
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(rng().randint(0, 1));
  rng().seed(seed);
  return draws;
}

// The texture written pixel by pixel from the rules, given the draws in x-outer, y-inner order.
Surface expected_texture(const HeptagonalPrism& prism, int width, int height, double time_value, int face_index,
                         const std::vector<int>& draws) {
  Surface s(width, height, true);
  const int pitch = pixel_size_for_face(face_index);
  std::size_t next = 0;
  for (int bx = 0; bx < width; bx += pitch) {
    for (int by = 0; by < height; by += pitch) {
      const Rgb c = prism.get_artistic_color(time_value, face_index, static_cast<double>(bx) / width,
                                             static_cast<double>(by) / height);
      const int side = pitch - draws.at(next++);
      for (int y = by; y < by + side && y < height; ++y)
        for (int x = bx; x < bx + side && x < width; ++x) s.set_pixel(x, y, Rgba(c));
    }
  }
  return s;
}

class PixelTexture : public ViewMetricsTest {
 protected:
  HeptagonalPrism prism;
};

TEST_F(PixelTexture, Face2At11By11BlockByBlock) {
  // Four blocks, drawn at (0, 0), (0, 6), (6, 0), (6, 6) in that order; each may be 6 or 5.
  bool seen_short[4] = {}, seen_full[4] = {};
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<int> r = replay_draws(seed, 4);
    const Surface t = prism.create_pixel_texture(11, 11, 0.7, 2);
    ASSERT_EQ(t.width(), 11);
    ASSERT_EQ(t.height(), 11);
    ASSERT_TRUE(t.has_alpha());
    const int origin[4][2] = {{0, 0}, {0, 6}, {6, 0}, {6, 6}};
    for (int b = 0; b < 4; ++b) {
      (r[b] ? seen_short : seen_full)[b] = true;
      const int bx = origin[b][0], by = origin[b][1];
      const Rgba color(prism.get_artistic_color(0.7, 2, bx / 11.0, by / 11.0));
      // The part of the cell every block covers, whatever its size: 5 x 5.
      for (int y = by; y < by + 5; ++y)
        for (int x = bx; x < bx + 5; ++x) ASSERT_EQ(t.get_pixel(x, y), color) << "block " << b << " at " << x << "," << y;
    }
    // Block (0, 0): its sixth column and row exist only at full size.
    const Rgba c00(prism.get_artistic_color(0.7, 2, 0.0, 0.0));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(t.get_pixel(5, i), r[0] ? CLEAR : c00);
      EXPECT_EQ(t.get_pixel(i, 5), r[0] ? CLEAR : c00);
    }
    // Block (6, 0) always reaches the right edge (x = 10); short, it leaves row y = 5 open.
    const Rgba c60(prism.get_artistic_color(0.7, 2, 6.0 / 11.0, 0.0));
    for (int x = 6; x < 11; ++x) EXPECT_EQ(t.get_pixel(x, 5), r[2] ? CLEAR : c60) << x;
    // Block (0, 6) always reaches the bottom edge; short, it leaves column x = 5 open.
    const Rgba c06(prism.get_artistic_color(0.7, 2, 0.0, 6.0 / 11.0));
    for (int y = 6; y < 11; ++y) EXPECT_EQ(t.get_pixel(5, y), r[1] ? CLEAR : c06) << y;
  }
  for (int b = 0; b < 4; ++b) {
    EXPECT_TRUE(seen_short[b]) << b;
    EXPECT_TRUE(seen_full[b]) << b;
  }
}

struct TextureCase {
  int width;
  int height;
  double time_value;
  int face_index;
};

class TextureMatchesRules : public PixelTexture, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureMatchesRules, PixelForPixelAndOneDrawPerBlock) {
  const TextureCase c = GetParam();
  const int pitch = pixel_size_for_face(c.face_index);
  const int blocks = ((c.width + pitch - 1) / pitch) * ((c.height + pitch - 1) / pitch);
  for (std::uint64_t seed : {3u, 77u, 1234u}) {
    SCOPED_TRACE(seed);
    // One draw more than the blocks: the draw after the texture tells how many it took.
    const std::vector<int> draws = replay_draws(seed, blocks + 1);
    rng().seed(seed);
    for (int i = 0; i < blocks; ++i) rng().randint(0, 1);
    const double after = rng().random();
    rng().seed(seed);
    const Surface t = prism.create_pixel_texture(c.width, c.height, c.time_value, c.face_index);
    EXPECT_EQ(rng().random(), after) << "the texture made a different number of random draws than " << blocks;
    EXPECT_EQ(prism_testing::first_difference(
                  t, expected_texture(prism, c.width, c.height, c.time_value, c.face_index, draws)),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextureMatchesRules,
                         ::testing::Values(TextureCase{11, 11, 0.7, 2}, TextureCase{12, 12, 3.0, 2},
                                           TextureCase{13, 29, 1.25, 0}, TextureCase{40, 17, -2.5, 4},
                                           TextureCase{64, 64, 11.0, 8}, TextureCase{1, 1, 0.0, 3},
                                           TextureCase{97, 53, 250.75, 7}));

TEST_F(PixelTexture, EveryPixelOpaqueOrFullyTransparent) {
  rng().seed(9);
  const Surface t = prism.create_pixel_texture(75, 61, 4.2, 5);
  int clear = 0, opaque = 0;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      const Rgba p = t.get_pixel(x, y);
      if (p == CLEAR) ++clear;
      else if (p.a == 255) ++opaque;
      else ADD_FAILURE() << "half-transparent pixel at " << x << "," << y;
    }
  EXPECT_GT(clear, 0);  // seams
  EXPECT_GT(opaque, clear);
}

TEST_F(PixelTexture, SameCallTwiceSameColoursOtherSeams) {
  rng().seed(5);
  const Surface a = prism.create_pixel_texture(120, 90, 6.0, 1);
  const Surface b = prism.create_pixel_texture(120, 90, 6.0, 1);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Rgba pa = a.get_pixel(x, y), pb = b.get_pixel(x, y);
      if (pa.a == 255 && pb.a == 255) {
        ASSERT_EQ(pa, pb) << x << "," << y;
      }
      differing += pa != pb;
    }
  EXPECT_GT(differing, 0);
}

}  // namespace
}  // namespace kaleidra

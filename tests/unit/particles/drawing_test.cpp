// Drawing, pixel by pixel on off-screen screens: trail segments with their glows, then the
// head glow. Expected pictures are built straight from the worked numbers with the raster
// operations, not from the particle's own planning.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "particle_test_util.h"
#include "particles/particle_drawing.h"

namespace kaleidra {
namespace {

using testing::difference;
using testing::make_screen;
using testing::ParticleTest;
using testing::set_trail;
using testing::TrailEntry;

class DrawTest : public ParticleTest {
 protected:
  // A particle whose drawing fields are all set by hand.
  static MagicParticle particle(int phase, Rgb base, double size = 4.0) {
    MagicParticle p;
    p.choreography_phase = phase;
    p.base_color = base;
    p.size = size;
    // Neither coordinate is whole, so the rounding of a glow's place matters: less a half side of
    // 12 they give 38.3 and 28.6, which land on pixel (38, 28).
    p.pos = PointF{50.3, 40.6};
    return p;
  }
};

// The two colours differ in every channel, so a head painted in the trail's colour, or the
// reverse, cannot pass.
constexpr Rgb BASE{250, 30, 200};
constexpr Rgba TRAIL{40, 200, 90, 180};

// An RGBA surface side x side with the circles (radius, alpha) drawn in order around (c, c).
Surface glow_surface(int side, int c, Rgb color, const std::vector<std::pair<int, int>>& circles) {
  // A later circle replaces the pixels of the earlier ones instead of blending with them, so the
  // order must run from the widest to the core. In a surface made with (12, 100) and then (8, 70),
  // the inner disc has alpha 70, not a mixture.
  Surface s(side, side, true);
  for (const auto& [radius, alpha] : circles) fill_circle(s, Rgba(color.r, color.g, color.b, alpha), c, c, radius);
  return s;
}

// The colour expected where one glow pixel lies on an opaque background. Each channel goes through
// the reference blend, the alpha of `under` is ignored and the result is opaque.
Rgba over(Rgb top, int alpha, Rgba under) {
  return Rgba(reference::blend_channel(top.r, under.r, alpha), reference::blend_channel(top.g, under.g, alpha),
              reference::blend_channel(top.b, under.b, alpha), 255);
}

// A trail of n entries, all of size 0 (drawing nothing) at `rest`, except the ones given.
std::vector<TrailEntry> quiet_trail(std::size_t n, PointF rest, Rgba color = TRAIL) {
  // Size 0 silences the segment that starts at an entry, and on the newest entry it silences the
  // head glow too. A test can therefore plant one or two entries and see nothing but their own
  // drawing.
  return std::vector<TrailEntry>(n, TrailEntry{rest, 0.0, color});
}

// Checks the plan from head_glow first, then the picture p.draw makes of it, then single pixels
// along the centre row. The last step does not depend on glow_surface, so an error shared by both
// pictures would still be seen.
TEST_F(DrawTest, HeadGlowsOfTheWorkedSizes) {
  struct Band {
    int offset;  // from the centre, along the centre row
    int alpha;
  };
  struct Case {
    const char* name;
    int phase;
    double main_size;
    bool from_trail;  // main_size as the newest trail size, else as `size` with no trail
    int side, centre;
    std::vector<std::pair<int, int>> circles;
    double half;
    std::vector<Band> bands;
  };
  // The radii are multiples of the main size, cut to whole numbers: 3.5, 2.5, 1.5 and 1 in the
  // rose, 3, 2, 1 and 1 in the other figures. Size 5.3 gives 15.9, 10.6, 5.3 and 5.3, so 15, 10, 5
  // and 5, with side 31 from 31.8. Outside the rose the third circle is as wide as the core and
  // wholly covered by it, which is why alpha 40 appears in the rose's bands alone.
  const Case cases[] = {
      {"rose, size 4", 2, 4.0, false, 28, 14, {{14, 100}, {10, 70}, {6, 40}, {4, 240}}, 14.0,
       {{-14, 100}, {-11, 100}, {-10, 70}, {-6, 40}, {-4, 240}, {0, 240}, {3, 240}, {5, 40}, {9, 70}, {13, 100}}},
      {"ring, size 4", 1, 4.0, false, 24, 12, {{12, 100}, {8, 70}, {4, 40}, {4, 220}}, 12.0,
       {{-12, 100}, {-8, 70}, {-5, 70}, {-4, 220}, {0, 220}, {3, 220}, {4, 70}, {11, 100}}},
      {"sway, size 5.3 from the trail", 0, 5.3, true, 31, 15, {{15, 100}, {10, 70}, {5, 40}, {5, 220}}, 15.9,
       {{-15, 100}, {-10, 70}, {-5, 220}, {4, 220}, {5, 70}, {14, 100}}},
      {"knot, size 4 from the trail", 3, 4.0, true, 24, 12, {{12, 100}, {8, 70}, {4, 40}, {4, 220}}, 12.0,
       {{-12, 100}, {-4, 220}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a trail, `size` is set to 6.5 as a decoy: the expected numbers come out only if the
    // newest trail size is used instead.
    MagicParticle p = particle(c.phase, BASE, c.from_trail ? 6.5 : c.main_size);
    if (c.from_trail) set_trail(p, {{PointF{50.3, 40.6}, c.main_size, TRAIL}});

    const Glow g = head_glow(p);
    EXPECT_EQ(g.side, c.side);
    EXPECT_EQ(g.center, c.centre);
    ASSERT_EQ(g.circle_count, 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(g.circles[k].radius, c.circles[k].first) << k;
      EXPECT_EQ(g.circles[k].alpha, c.circles[k].second) << k;
    }
    EXPECT_EQ(g.color, BASE);
    // The half side is subtracted before any rounding: 15.9 for size 5.3, although the centre
    // inside the surface is 15.
    EXPECT_DOUBLE_EQ(g.blit_position.x, 50.3 - c.half);
    EXPECT_DOUBLE_EQ(g.blit_position.y, 40.6 - c.half);

    Surface screen = make_screen(100, 80, BACKGROUND);
    p.draw(screen);
    Surface expected = make_screen(100, 80, BACKGROUND);
    blit_alpha(expected, glow_surface(c.side, c.centre, BASE, c.circles), 50.3 - c.half, 40.6 - c.half);
    EXPECT_EQ(difference(screen, expected), "");

    // The bands along the centre row: each ring's alpha until the next one, then the core.
    const int ox = static_cast<int>(std::floor(50.3 - c.half)) + c.centre;
    // The centre pixel is the floored corner plus the whole centre, not the floored position. For
    // size 5.3 the corner (34.4, 24.7) gives (34, 24) and the centre (49, 39), while the position
    // itself lies in pixel (50, 40).
    const int oy = static_cast<int>(std::floor(40.6 - c.half)) + c.centre;
    for (const Band& b : c.bands)
      EXPECT_EQ(screen.get_pixel(ox + b.offset, oy), over(BASE, b.alpha, BACKGROUND)) << "offset " << b.offset;
    EXPECT_EQ(screen.get_pixel(ox - c.centre - 1, oy), Rgba(BACKGROUND)) << "left of the glow";
    // This pixel is inside the blitted square but outside its circles, so it shows that the clear
    // part of the surface leaves the screen alone.
    EXPECT_EQ(screen.get_pixel(ox - c.centre, oy - c.centre), Rgba(BACKGROUND)) << "corner of the glow surface";
  }
}

TEST_F(DrawTest, NoTrailDrawsNothingButTheHeadGlow) {
  MagicParticle p = particle(1, BASE, 4.0);
  Surface screen = make_screen(100, 80, BACKGROUND);
  p.draw(screen);
  int changed = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if (!(screen.get_pixel(x, y) == Rgba(BACKGROUND))) {
        // The count below would also pass for a glow in the wrong place, so each changed pixel is
        // checked against the box as well.
        ++changed;
        // Within the 24 x 24 surface placed at (38, 28).
        EXPECT_TRUE(x >= 38 && x < 62 && y >= 28 && y < 52) << x << ", " << y;
      }
  EXPECT_GT(changed, 400);  // the disc of radius 12 covers about 450 pixels
}

// One entry has no next point to run to. Two entries give only segment 0, whose progress 0 / 2
// shrinks it to nothing despite its size of 12. What remains is the head glow, expected around the
// newest entry: (60.5, 40.5) less 12 is (48.5, 28.5).
TEST_F(DrawTest, OneOrTwoEntriesDrawNoSegment) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    MagicParticle p = particle(1, BASE);
    std::vector<TrailEntry> trail;
    if (n == 2) trail.push_back({PointF{10, 10}, 12.0, TRAIL});
    trail.push_back({PointF{60.5, 40.5}, 4.0, TRAIL});
    set_trail(p, trail);
    Surface screen = make_screen(100, 80, BACKGROUND);
    p.draw(screen);
    Surface expected = make_screen(100, 80, BACKGROUND);
    blit_alpha(expected, glow_surface(24, 12, BASE, {{12, 100}, {8, 70}, {4, 40}, {4, 220}}), 48.5, 28.5);
    EXPECT_EQ(difference(screen, expected), "");
  }
}

TEST_F(DrawTest, OldestSegmentNeverDrawnAndTheFirstVisibleOneThin) {
  // n = 3: segment 0 (progress 0) never shows; segment 1 has progress 1/3 and, with trail
  // size 1.5, s = 0.4: a line of width 1 (2 in the rose) and no glow. The newest size is 0,
  // so there is no head glow to cover anything.
  for (const auto& [phase, width] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{4, 1}}) {
    SCOPED_TRACE(phase);
    MagicParticle p = particle(phase, BASE);
    set_trail(p, {{PointF{10, 10}, 12.0, Rgba(255, 0, 0, 255)}, {PointF{10, 60}, 1.5, TRAIL}, {PointF{70, 60}, 0.0, TRAIL}});
    Surface screen = make_screen(100, 80, BACKGROUND);
    p.draw(screen);
    Surface expected = make_screen(100, 80, BACKGROUND);
    draw_line(expected, TRAIL, PointF{10, 60}, PointF{70, 60}, width);
    EXPECT_EQ(difference(screen, expected), "");
    // The oldest segment would run through this pixel in red, from (10, 10) to (10, 60), at size
    // 12, so a missing progress factor would show here.
    EXPECT_EQ(screen.get_pixel(10, 30), Rgba(BACKGROUND));
  }
}

// The rows follow one calculation. Progress is i / n, s is trail size x progress x 0.8, and
// nothing is drawn unless s is above 0.3. The line's alpha is the trail's alpha x progress, cut to
// a whole number. The glow reaches 1.6 s from the start: its offset is that number, its centre and
// radius are the whole part, its side is the whole part of twice it, and its alpha is 0.3 of the
// line's. For the ring: 5 x 0.5 x 0.8 = 2, offset 3.2, centre 3, side 6, alpha 90 and 27.
TEST_F(DrawTest, SegmentPlans) {
  struct Case {
    const char* name;
    int phase;
    std::size_t n, i;
    double trail_size;
    int trail_alpha;
    bool drawn;
    double progress, s;
    int width, alpha;
    bool glow;
    int side, centre, glow_alpha;
    double offset;
  };
  const Case cases[] = {
      {"worked ring segment", 1, 100, 50, 5.0, 180, true, 0.5, 2.0, 2, 90, true, 6, 3, 27, 3.2},
      {"worked rose segment", 2, 120, 90, 10.0, 220, true, 0.75, 6.0, 6, 165, true, 19, 9, 49, 9.6},
      {"first visible, ring", 1, 3, 1, 1.5, 180, true, 1.0 / 3, 0.4, 1, 60, false, 0, 0, 0, 0},
      {"first visible, rose", 2, 3, 1, 1.5, 220, true, 1.0 / 3, 0.4, 2, 73, false, 0, 0, 0, 0},
      {"oldest segment", 1, 100, 0, 12.0, 180, false, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"oldest segment of two", 2, 2, 0, 12.0, 220, false, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"not above 0.3", 1, 10, 1, 2.9, 180, false, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"line without glow", 3, 10, 1, 7.0, 200, true, 0.1, 0.56, 1, 20, false, 0, 0, 0, 0},
      {"smallest glow", 4, 10, 1, 8.0, 200, true, 0.1, 0.64, 1, 20, true, 2, 1, 6, 1.024},
      {"width 4 outside the rose", 1, 100, 60, 10.0, 180, true, 0.6, 4.8, 4, 108, true, 15, 7, 32, 7.68},
      {"width 5 in the rose", 2, 100, 60, 10.0, 220, true, 0.6, 4.8, 5, 132, true, 15, 7, 39, 7.68},
      {"width 4 in the knot", 3, 100, 60, 10.0, 200, true, 0.6, 4.8, 4, 120, true, 15, 7, 36, 7.68},
      {"newest segment", 0, 100, 98, 5.0, 180, true, 0.98, 3.92, 3, 176, true, 12, 6, 52, 6.272},
      {"no segment past the end", 1, 100, 99, 5.0, 180, false, 0, 0, 0, 0, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MagicParticle p = particle(c.phase, BASE);
    auto trail = quiet_trail(c.n, PointF{1, 1}, Rgba(40, 200, 90, c.trail_alpha));
    if (c.i < c.n) {
      trail[c.i] = TrailEntry{PointF{20.5, 30.7}, c.trail_size, Rgba(40, 200, 90, c.trail_alpha)};
      // The newest entry, i = 99 of 100, has no successor to place, and trail_segment must give
      // nothing for it.
      if (c.i + 1 < c.n) trail[c.i + 1].position = PointF{44.0, 12.5};
    }
    set_trail(p, trail);
    const auto seg = trail_segment(p, c.i);
    ASSERT_EQ(seg.has_value(), c.drawn);
    // A segment that is not drawn has no plan, so the zeros in the rest of its row are fillers and
    // are not compared.
    if (!seg) continue;
    EXPECT_DOUBLE_EQ(seg->progress, c.progress);
    EXPECT_NEAR(seg->size, c.s, 1e-12);
    EXPECT_EQ(seg->line_width, c.width);
    EXPECT_EQ(seg->color, Rgba(40, 200, 90, c.alpha));
    EXPECT_EQ(seg->start, (PointF{20.5, 30.7}));
    EXPECT_EQ(seg->end, (PointF{44.0, 12.5}));
    ASSERT_EQ(seg->glow.has_value(), c.glow);
    if (!seg->glow) continue;
    const Glow& g = *seg->glow;
    EXPECT_EQ(g.side, c.side);
    EXPECT_EQ(g.center, c.centre);
    ASSERT_EQ(g.circle_count, 1);
    // A segment's glow is a single circle that fills its surface, so the radius equals the centre.
    EXPECT_EQ(g.circles[0].radius, c.centre);
    EXPECT_EQ(g.circles[0].alpha, c.glow_alpha);
    EXPECT_EQ(g.color, (Rgb{40, 200, 90}));
    EXPECT_NEAR(g.blit_position.x, 20.5 - c.offset, 1e-12);
    EXPECT_NEAR(g.blit_position.y, 30.7 - c.offset, 1e-12);
  }
}

TEST_F(DrawTest, WorkedSegmentsOnTheScreen) {
  struct Case {
    const char* name;
    int phase;
    std::size_t n, i;
    double trail_size;
    int trail_alpha;
    PointF start, end;
    int width, side, centre, glow_alpha;
    double offset;
  };
  // The ring and rose numbers are those of SegmentPlans, now drawn. The last two rows cut the glow
  // at the screen's edge: (2.7, 1.2) less 3.2 is (-0.5, -2), which starts at column -1 and row -2,
  // and (95.5, 66.9) less 9.6 is (85.9, 57.3), from where 19 pixels run past both the 100 columns
  // and the 70 rows.
  const Case cases[] = {
      {"ring", 1, 100, 50, 5.0, 180, {20.5, 30.7}, {50.2, 30.7}, 2, 6, 3, 27, 3.2},
      {"rose", 2, 120, 90, 10.0, 220, {30.25, 40.5}, {80.0, 40.5}, 6, 19, 9, 49, 9.6},
      {"ring glow over the top-left corner", 1, 100, 50, 5.0, 180, {2.7, 1.2}, {40.0, 30.0}, 2, 6, 3, 27, 3.2},
      {"rose glow over the bottom-right corner", 2, 120, 90, 10.0, 220, {95.5, 66.9}, {60.0, 60.0}, 6, 19, 9, 49, 9.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb colour{40, 200, 90};
    MagicParticle p = particle(c.phase, BASE);
    auto trail = quiet_trail(c.n, PointF{-50, -50});
    trail[c.i] = TrailEntry{c.start, c.trail_size, Rgba(colour.r, colour.g, colour.b, c.trail_alpha)};
    // Only the position of the next entry changes. Its size stays 0, so the segment that leaves
    // from the end point draws nothing.
    trail[c.i + 1].position = c.end;
    set_trail(p, trail);  // newest size 0: no head glow

    Surface screen = make_screen(100, 70, BACKGROUND);
    p.draw(screen);
    Surface expected = make_screen(100, 70, BACKGROUND);
    // The line takes the plain Rgb, as lines are painted opaque; the planned alpha of 90 or 165
    // matters only for the glow. The glow must come second, because it blends over the line.
    draw_line(expected, colour, c.start, c.end, c.width);
    blit_alpha(expected, glow_surface(c.side, c.centre, colour, {{c.centre, c.glow_alpha}}), c.start.x - c.offset,
               c.start.y - c.offset);
    EXPECT_EQ(difference(screen, expected), "");
  }
}

TEST_F(DrawTest, SegmentGlowSitsOnTheStartAndBlendsOverTheLine) {
  // The worked ring segment from (20.5, 30.7): its 6 x 6 glow lands at (17, 27).
  const Rgb colour{40, 200, 90};
  MagicParticle p = particle(1, BASE);
  auto trail = quiet_trail(100, PointF{-50, -50});
  trail[50] = TrailEntry{PointF{20.5, 30.7}, 5.0, Rgba(40, 200, 90, 180)};
  trail[51].position = PointF{50.2, 30.7};
  set_trail(p, trail);
  Surface screen = make_screen(100, 70, BACKGROUND);
  p.draw(screen);
  EXPECT_EQ(screen.get_pixel(16, 30), Rgba(BACKGROUND));                  // left of the glow
  EXPECT_EQ(screen.get_pixel(17, 30), over(colour, 27, BACKGROUND));      // glow alone
  EXPECT_EQ(screen.get_pixel(17, 27), Rgba(BACKGROUND));                  // the surface's corner
  EXPECT_EQ(screen.get_pixel(19, 28), over(colour, 27, BACKGROUND));      // above the line
  // The glow has the line's own colour, and blending a colour over itself leaves it as it was, so
  // the full line colour is expected here.
  EXPECT_EQ(screen.get_pixel(21, 30), Rgba(colour));                      // line under the glow
  EXPECT_EQ(screen.get_pixel(22, 29), over(colour, 27, BACKGROUND));      // the glow's last column
  EXPECT_EQ(screen.get_pixel(23, 29), Rgba(BACKGROUND));
  EXPECT_EQ(screen.get_pixel(23, 30), Rgba(colour));                      // line alone
  EXPECT_EQ(screen.get_pixel(35, 30), Rgba(colour)) << "not centred on the segment's middle";
}

// The entry's alpha reaches the glow but must not thin the line, which is solid even at alpha 0.
TEST_F(DrawTest, LinesAreOpaqueWhateverTheirAlpha) {
  for (int alpha : {0, 3, 10, 90, 180, 255}) {
    SCOPED_TRACE(alpha);
    MagicParticle p = particle(1, BASE);
    auto trail = quiet_trail(10, PointF{-50, -50});
    trail[8] = TrailEntry{PointF{10.0, 20.5}, 3.0, Rgba(200, 50, 90, alpha)};  // s = 1.92, width 1
    trail[9] = TrailEntry{PointF{90.0, 20.5}, 0.0, TRAIL};
    set_trail(p, trail);
    Surface screen = make_screen(100, 40, BACKGROUND);
    p.draw(screen);
    // The glow around the start reaches about 3 pixels from x = 10, so sampling from 20 on meets
    // the line alone.
    for (int x = 20; x < 90; x += 7) EXPECT_EQ(screen.get_pixel(x, 20), Rgba(200, 50, 90, 255)) << x;
  }
}

TEST_F(DrawTest, HeadIsInTheBaseColourOverTheTrail) {
  MagicParticle p = particle(1, BASE);
  const Rgba trail_colour(10, 200, 10, 180);
  auto trail = quiet_trail(10, PointF{10, 40.5}, trail_colour);
  // Entries 5 pixels apart put the newest at x = 10 + 5 x 9 = 55, where the head is expected.
  for (std::size_t j = 0; j < 10; ++j) trail[j] = TrailEntry{PointF{10.0 + 5 * j, 40.5}, 4.0, trail_colour};
  set_trail(p, trail);
  Surface screen = make_screen(100, 80, BACKGROUND);
  p.draw(screen);
  // The head at (55, 40.5): the newest line runs into its centre, and the core lies over it.
  const int cx = static_cast<int>(std::floor(55.0 - 12)) + 12;
  const int cy = static_cast<int>(std::floor(40.5 - 12)) + 12;
  // The centre pixel shows the core's alpha of 220 over the line, which proves that the head is
  // painted after the trail and in the base colour.
  EXPECT_EQ(screen.get_pixel(cx, cy), over(BASE, 220, trail_colour));
  // Eight rows up is the edge of the circle of radius 8 and alpha 70, beyond the reach of the
  // trail's line and glows, so the background lies beneath.
  EXPECT_EQ(screen.get_pixel(cx, cy - 8), over(BASE, 70, BACKGROUND));
}

TEST_F(DrawTest, NewerSegmentsCoverOlderOnes) {
  // Segment 5 runs across, segment 7 down through the same pixel (30, 30); the newer wins.
  MagicParticle p = particle(1, BASE);
  auto trail = quiet_trail(10, PointF{-50, -50});
  trail[5] = TrailEntry{PointF{10, 30.5}, 3.0, Rgba(255, 0, 0, 180)};
  // Entries 6 and 8 end the two lines and have size 0, so no segment joins the lines or leaves the
  // second one.
  trail[6] = TrailEntry{PointF{50, 30.5}, 0.0, TRAIL};
  trail[7] = TrailEntry{PointF{30.5, 8}, 3.0, Rgba(0, 0, 255, 180)};
  trail[8] = TrailEntry{PointF{30.5, 52}, 0.0, TRAIL};
  set_trail(p, trail);
  Surface screen = make_screen(64, 64, BACKGROUND);
  p.draw(screen);
  EXPECT_EQ(screen.get_pixel(30, 30), Rgba(0, 0, 255, 255));
  // These two pixels lie away from the crossing and show that both lines were really drawn, so the
  // blue at (30, 30) is a matter of order.
  EXPECT_EQ(screen.get_pixel(20, 30), Rgba(255, 0, 0, 255));
  EXPECT_EQ(screen.get_pixel(30, 45), Rgba(0, 0, 255, 255));
}

TEST_F(DrawTest, DrawChangesNothingInTheParticle) {
  MagicParticle p;
  for (int i = 0; i < 150; ++i) p.update(60.0);
  const MagicParticle before = p;
  Surface screen = make_screen(800, 600, BACKGROUND);
  // A copy of the generator is asked for its next number, which leaves the real one where it was.
  // If drawing takes no random numbers, the real generator gives the same number afterwards.
  const std::uint64_t next = [] {
    Random copy = rng();
    return static_cast<std::uint64_t>(copy.random() * 1e15);
  }();
  p.draw(screen);
  EXPECT_EQ(p.trail_positions, before.trail_positions);
  EXPECT_EQ(p.trail_sizes, before.trail_sizes);
  EXPECT_EQ(p.trail_colors, before.trail_colors);
  EXPECT_EQ(p.pos, before.pos);
  EXPECT_EQ(p.base_color, before.base_color);
  EXPECT_EQ(p.orbit_angle, before.orbit_angle);
  EXPECT_EQ(static_cast<std::uint64_t>(rng().random() * 1e15), next) << "drawing drew random numbers";
  // A draw that did nothing would pass the checks above, so the picture must show that it ran.
  EXPECT_GT(testing::count_not(screen, BACKGROUND), 1000);
}

}  // namespace
}  // namespace kaleidra

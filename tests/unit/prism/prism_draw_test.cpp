// Drawing the prism: which faces take part, their order and boxes, what reaches the screen and
// what is left alone, and the outline over everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "prism/heptagonal_prism.h"
#include "prism/prism_reference.h"
#include "prism_test_support.h"

namespace kaleidra {
namespace {

using prism_testing::first_difference;
using prism_testing::marked_screen;
using prism_testing::marker_pixel;
using prism_testing::ViewMetricsTest;

const Vec3 FLAT{0.0, 0.0, 0.0};
const Vec3 PRESET0_POS{0.0, 50.0, 700.0};
const Vec3 PRESET0_ANGLE{0.2, 0.5, 0.0};

std::vector<int> order_of(const PrismPlan& plan) {
  std::vector<int> order;
  for (const PlannedFace& f : plan.faces) order.push_back(f.face_index);
  return order;
}

// The screen a frame should leave, written from the rules: each drawn face in plan order puts
// the colour of a block on the pixels that lie in that block (with the block's drawn size) and
// in the face's polygon; everything else stays. Then the outline. The draws are replayed from
// `seed`, block after block, column-major within each face.
Surface expected_frame(const HeptagonalPrism& prism, const Surface& before, const PrismPlan& plan,
                       double time_value, std::uint64_t seed) {
  Surface screen(before);
  rng().seed(seed);
  for (const PlannedFace& face : plan.faces) {
    if (!face.drawn) continue;
    const int w = face.box.w, h = face.box.h, pitch = pixel_size_for_face(face.face_index);
    const int columns = (w + pitch - 1) / pitch, rows = (h + pitch - 1) / pitch;
    std::vector<int> side(static_cast<std::size_t>(columns * rows));
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) side[c * rows + r] = pitch - rng().randint(0, 1);
    Surface inside(w, h, true);
    fill_polygon(inside, Rgba(255, 255, 255, 255), face.mask_points);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = x / pitch, r = y / pitch;
        if (inside.get_pixel(x, y).a == 0) continue;
        if (x - c * pitch >= side[c * rows + r] || y - r * pitch >= side[c * rows + r]) continue;
        const Rgb color = prism.get_artistic_color(time_value, face.face_index, static_cast<double>(c * pitch) / w,
                                                   static_cast<double>(r * pitch) / h);
        screen.set_pixel(face.box.x + x, face.box.y + y, Rgba(color));
      }
  }
  for (const auto& [a, b] : plan.outline) draw_line(screen, Rgba(255, 255, 255, 255), a, b, 2);
  return screen;
}

class PrismDraw : public ViewMetricsTest {
 protected:
  // Both paths on copies of `before`, each after the same seed; both must give `expected`.
  void expect_both_paths(HeptagonalPrism& prism, const Surface& before, const Vec3& pos, const Vec3& angle,
                         double time_value, std::uint64_t seed) {
    const Surface expected = expected_frame(prism, before, prism.plan_draw(pos, angle), time_value, seed);
    Surface fast(before), plain(before);
    rng().seed(seed);
    prism.draw(fast, pos, angle, time_value);
    const double after_fast = rng().random();
    rng().seed(seed);
    draw_reference(prism, plain, pos, angle, time_value);
    const double after_plain = rng().random();
    EXPECT_EQ(first_difference(plain, expected), "") << "plain path";
    EXPECT_EQ(first_difference(fast, expected), "") << "draw";
    EXPECT_EQ(after_fast, after_plain) << "the two paths made different numbers of draws";
  }
};

TEST_F(PrismDraw, DepthTiesKeepFaceOrder) {
  const HeptagonalPrism prism;
  const PrismPlan plan = prism.plan_draw({0, 0, 700}, FLAT);
  EXPECT_EQ(order_of(plan), (std::vector<int>{8, 0, 1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(plan.face_depths.size(), 9u);
  EXPECT_EQ(plan.face_depths.front(), (std::pair<int, double>{8, 821.5}));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(plan.face_depths[i], (std::pair<int, double>{i - 1, 700.0}));
  EXPECT_EQ(plan.face_depths.back(), (std::pair<int, double>{7, 578.5}));
}

TEST_F(PrismDraw, OrderAndBoxAtPreset0) {
  const HeptagonalPrism prism;
  const PrismPlan plan = prism.plan_draw(PRESET0_POS, PRESET0_ANGLE);
  EXPECT_EQ(order_of(plan), (std::vector<int>{8, 0, 6, 1, 5, 2, 4, 3, 7}));
  EXPECT_NEAR(plan.faces.front().depth, 804.5, 1e-3);
  EXPECT_NEAR(plan.faces.back().depth, 595.5, 1e-3);
  EXPECT_EQ(plan.faces.front().box, (Rect{850, 439, 153, 171}));
  for (std::size_t i = 1; i < plan.faces.size(); ++i) EXPECT_GE(plan.faces[i - 1].depth, plan.faces[i].depth);
  EXPECT_EQ(plan.outline.size(), 21u);
}

TEST_F(PrismDraw, NearCameraLeavesOnlyTheTopFace) {
  const HeptagonalPrism prism;
  const PrismPlan plan = prism.plan_draw({0, 0, 100}, FLAT);
  for (int v = 0; v < 7; ++v) EXPECT_FALSE(plan.projected_vertices[v]) << v;  // depth -21.5
  ASSERT_EQ(order_of(plan), std::vector<int>{8});
  EXPECT_EQ(plan.faces[0].box, (Rect{792, 358, 355, 364}));
  EXPECT_TRUE(plan.faces[0].drawn);
  // Only the seven top-rim edges have both ends.
  ASSERT_EQ(plan.outline.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const Projection& a = *plan.projected_vertices[7 + i];
    const Projection& b = *plan.projected_vertices[7 + (i + 1) % 7];
    EXPECT_EQ(plan.outline[i][0], (PointF{a.x, a.y}));
    EXPECT_EQ(plan.outline[i][1], (PointF{b.x, b.y}));
  }
}

TEST_F(PrismDraw, NothingProjectsNothingDrawn) {
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  Surface screen(before);
  rng().seed(1);
  const double untouched = rng().random();
  rng().seed(1);
  prism.draw(screen, {0, 0, -500}, FLAT, 1.0);
  EXPECT_EQ(first_difference(screen, before), "");
  EXPECT_EQ(rng().random(), untouched);
}

TEST_F(PrismDraw, FramesAtTheWorkedPosesMatchTheRules) {
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  struct Pose {
    Vec3 pos, angle;
    double time_value;
  };
  for (const Pose& p : {Pose{{0, 0, 700}, FLAT, 0.0}, Pose{{0, 0, 100}, FLAT, 2.5}, Pose{PRESET0_POS, PRESET0_ANGLE, 7.3},
                        Pose{{0, -300, 600}, {0.8, 0.3, 0.1}, 21.0}, Pose{{200, 100, 650}, {0.4, 1.2, 0.3}, 33.3}}) {
    SCOPED_TRACE(p.time_value);
    expect_both_paths(prism, before, p.pos, p.angle, p.time_value, 42);
  }
}

TEST_F(PrismDraw, NearFacesCoverFarOnesExceptAtTheirSeams) {
  HeptagonalPrism prism;
  Surface before(WIDTH, HEIGHT, false);
  fill(before, Rgba(BACKGROUND));
  rng().seed(8);
  Surface screen(before);
  prism.draw(screen, {0, 0, 700}, FLAT, 3.0);
  // The bottom face (7) is nearest and drawn last: inside it, blocks of its own colours
  // cover the faces behind, and through its seams the top face (8) shows.
  const PrismPlan plan = prism.plan_draw({0, 0, 700}, FLAT);
  const PlannedFace& bottom = plan.faces.back();
  const PlannedFace& top = plan.faces.front();
  ASSERT_EQ(bottom.face_index, 7);
  ASSERT_EQ(top.face_index, 8);
  // Around the centre of the screen, inside both heptagons: each pixel shows a block of the
  // bottom face, a block of the top face through a seam, or, where both have a seam, the
  // background.
  int bottom_colour = 0, top_colour = 0, background = 0;
  for (int y = 520; y < 560; ++y)
    for (int x = 940; x < 980; ++x) {
      const Rgba p = screen.get_pixel(x, y);
      const int bx = x - bottom.box.x, by = y - bottom.box.y;
      const int tx = x - top.box.x, ty = y - top.box.y;
      const Rgb own = prism.get_artistic_color(3.0, 7, static_cast<double>(bx / 5 * 5) / bottom.box.w,
                                               static_cast<double>(by / 5 * 5) / bottom.box.h);
      const Rgb behind = prism.get_artistic_color(3.0, 8, static_cast<double>(tx / 6 * 6) / top.box.w,
                                                  static_cast<double>(ty / 6 * 6) / top.box.h);
      if (p == Rgba(own)) ++bottom_colour;
      else if (p == Rgba(behind)) ++top_colour;
      else if (p == Rgba(BACKGROUND)) ++background;
      else ADD_FAILURE() << "unexpected colour at " << x << "," << y;
    }
  EXPECT_GT(bottom_colour, 2 * (top_colour + background));
  EXPECT_GT(top_colour, 0);
}

TEST_F(PrismDraw, OutlineLiesOverEveryFaceIncludingHiddenEdges) {
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  Surface screen(before);
  rng().seed(3);
  prism.draw(screen, PRESET0_POS, PRESET0_ANGLE, 12.0);
  const PrismPlan plan = prism.plan_draw(PRESET0_POS, PRESET0_ANGLE);
  // The nearest face, drawn last; its polygon on the screen.
  const PlannedFace& nearest = plan.faces.back();
  Surface nearest_area(WIDTH, HEIGHT, true);
  std::vector<PointI> shifted;
  for (const PointI p : nearest.mask_points) shifted.push_back({p.x + nearest.box.x, p.y + nearest.box.y});
  fill_polygon(nearest_area, Rgba(255, 255, 255, 255), shifted);
  int edges_over_the_nearest_face = 0;
  for (std::size_t e = 0; e < prism.edges.size(); ++e) {
    SCOPED_TRACE(e);
    const auto [a, b] = prism.edges[e];
    const Projection& pa = *plan.projected_vertices[a];
    const Projection& pb = *plan.projected_vertices[b];
    Surface line(WIDTH, HEIGHT, true);
    draw_line(line, Rgba(255, 255, 255, 255), {pa.x, pa.y}, {pb.x, pb.y}, 2);
    int pixels = 0, over_face = 0;
    const int x0 = static_cast<int>(std::min(pa.x, pb.x)) - 3, x1 = static_cast<int>(std::max(pa.x, pb.x)) + 3;
    const int y0 = static_cast<int>(std::min(pa.y, pb.y)) - 3, y1 = static_cast<int>(std::max(pa.y, pb.y)) + 3;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (line.get_pixel(x, y).a == 0) continue;
        ++pixels;
        ASSERT_EQ(screen.get_pixel(x, y), Rgba(255, 255, 255, 255)) << x << "," << y;
        over_face += nearest_area.get_pixel(x, y).a != 0;
      }
    EXPECT_GT(pixels, 0);
    // An edge of the far side seen through the nearest face: drawn over it all the same.
    if (over_face > pixels / 2) ++edges_over_the_nearest_face;
  }
  EXPECT_GT(edges_over_the_nearest_face, 0);
}

TEST_F(PrismDraw, PixelsOutsideTheFacesAndTheOutlineAreLeftAlone) {
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  Surface screen(before);
  rng().seed(11);
  prism.draw(screen, {200, 100, 650}, {0.4, 1.2, 0.3}, 4.0);
  const PrismPlan plan = prism.plan_draw({200, 100, 650}, {0.4, 1.2, 0.3});
  Surface covered(WIDTH, HEIGHT, true);
  for (const PlannedFace& f : plan.faces) {
    std::vector<PointI> shifted;
    for (const PointI p : f.mask_points) shifted.push_back({p.x + f.box.x, p.y + f.box.y});
    fill_polygon(covered, Rgba(255, 255, 255, 255), shifted);
  }
  for (const auto& [a, b] : plan.outline) draw_line(covered, Rgba(255, 255, 255, 255), a, b, 2);
  int changed = 0;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const bool same = screen.row(y)[x] == marker_pixel(x, y);
      if (covered.get_pixel(x, y).a == 0) {
        ASSERT_TRUE(same) << x << "," << y;
      }
      changed += !same;
    }
  EXPECT_GT(changed, 10000);
}

// A mesh of hand-placed faces, seen head-on from the depth where the factor is exactly 1, so
// that a model point (x, y) lands on the screen at (centre x + x, centre y - y).
class FlatFaces : public PrismDraw {
 protected:
  double unit_depth() const { return 400.0 * SCALE; }
  Vec3 camera() const { return {0.0, 0.0, unit_depth()}; }
  // Faces given by screen points; every face gets its own vertices, no edges.
  void place(const std::vector<std::vector<PointF>>& screen_faces) {
    prism.vertices.clear();
    prism.faces.clear();
    prism.edges.clear();
    for (const auto& face : screen_faces) {
      std::vector<int> indices;
      for (const PointF& p : face) {
        indices.push_back(static_cast<int>(prism.vertices.size()));
        prism.vertices.push_back(Vec3{p.x - WIDTH / 2, -(p.y - HEIGHT / 2), 0.0});
      }
      prism.faces.push_back(indices);
    }
  }
  static std::vector<PointF> rect(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  }
  HeptagonalPrism prism;
};

TEST_F(FlatFaces, BoxesOfTenPixelsOrLessAreLeftOut) {
  struct Case {
    double w, h;
    bool drawn;
  };
  const Surface before = marked_screen(WIDTH, HEIGHT);
  for (const Case c : {Case{10, 30, false}, Case{30, 10, false}, Case{10, 10, false}, Case{11, 11, true},
                       Case{9.5, 40, false}, Case{10.25, 40, true}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    place({rect(900, 500, c.w, c.h)});
    const PrismPlan plan = prism.plan_draw(camera(), FLAT);
    ASSERT_EQ(plan.faces.size(), 1u);
    EXPECT_EQ(plan.faces[0].drawn, c.drawn) << plan.faces[0].box;
    Surface screen(before);
    rng().seed(2);
    const double untouched = rng().random();
    rng().seed(2);
    prism.draw(screen, camera(), FLAT, 1.0);
    if (c.drawn) {
      EXPECT_NE(first_difference(screen, before), "");
      EXPECT_NE(rng().random(), untouched);
    } else {
      EXPECT_EQ(first_difference(screen, before), "");
      EXPECT_EQ(rng().random(), untouched) << "a face left out makes no texture and no draws";
    }
    expect_both_paths(prism, before, camera(), FLAT, 1.0, 2);
  }
}

TEST_F(FlatFaces, BoxUsesFloorAndCeil) {
  place({{{900.2, 500.7}, {950.9, 501.0}, {940.0, 560.1}}});
  const PrismPlan plan = prism.plan_draw(camera(), FLAT);
  ASSERT_EQ(plan.faces.size(), 1u);
  EXPECT_EQ(plan.faces[0].box, (Rect{900, 500, 51, 61}));
}

TEST_F(FlatFaces, MaskPointsRoundHalvesToEven) {
  // Relative to the box at (900, 500): x 12.5 -> 12, 23.5 -> 24, 20.5 -> 20; y 3.5 -> 4, 30.5 -> 30.
  place({{{900.0, 500.0}, {912.5, 503.5}, {923.5, 530.5}, {920.5, 540.0}}});
  const PrismPlan plan = prism.plan_draw(camera(), FLAT);
  ASSERT_EQ(plan.faces.size(), 1u);
  EXPECT_EQ(plan.faces[0].box, (Rect{900, 500, 24, 40}));
  EXPECT_EQ(plan.faces[0].mask_points, (std::vector<PointI>{{0, 0}, {12, 4}, {24, 30}, {20, 40}}));
  expect_both_paths(prism, marked_screen(WIDTH, HEIGHT), camera(), FLAT, 0.5, 6);
}

TEST_F(FlatFaces, FacesHangingOffTheScreenAreClipped) {
  use_display(320, 200);
  const Surface before = marked_screen(WIDTH, HEIGHT);
  place({rect(-40.3, -25.6, 90, 70), rect(280.5, 150.5, 60, 80), rect(-500, 20, 100, 50), rect(100, 10, 400, 400)});
  for (std::uint64_t seed : {1u, 2u, 3u}) expect_both_paths(prism, before, camera(), FLAT, 9.0 + seed, seed);
}

TEST_F(FlatFaces, ConcaveAndFoldedOutlines) {
  const Surface before = marked_screen(WIDTH, HEIGHT);
  place({{{800, 400}, {900, 400}, {850, 450}, {900, 500}, {800, 500}},        // a notch
         {{1000, 400}, {1100, 500}, {1100, 400}, {1000, 500}},                // a bow tie
         {{700, 600}, {760, 600}, {760, 660}, {700, 660}, {700, 600}, {700, 600}}});  // repeated points
  expect_both_paths(prism, before, camera(), FLAT, 17.0, 4);
}

TEST_F(FlatFaces, EqualDepthsKeepAscendingFaceIndex) {
  place({rect(900, 500, 40, 40), rect(910, 510, 40, 40), rect(920, 520, 40, 40)});
  const PrismPlan plan = prism.plan_draw(camera(), FLAT);
  EXPECT_EQ(order_of(plan), (std::vector<int>{0, 1, 2}));
  // The last drawn covers the others where they overlap.
  expect_both_paths(prism, marked_screen(WIDTH, HEIGHT), camera(), FLAT, 2.0, 9);
}

}  // namespace
}  // namespace kaleidra

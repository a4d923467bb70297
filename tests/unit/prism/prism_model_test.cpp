// The mesh and the projection: worked vertices and projections at known poses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "prism/heptagonal_prism.h"
#include "prism_test_support.h"

namespace kaleidra {
namespace {

using prism_testing::ViewMetricsTest;

// A quarter turn carries one axis onto another, so rotated points can be worked by hand. Its
// cosine is not exactly zero in double, which the 1e-3 tolerance of the projection cases absorbs.
constexpr double HALF_PI = std::numbers::pi / 2.0;

// The inherited SetUp selects 1920x1080 before each test body, so a prism built there has 1080p
// sizes unless use_display is called first. TearDown resets the metrics, which are shared by all
// tests.
class PrismModel : public ViewMetricsTest {};

TEST_F(PrismModel, VerticesOfA1080pDisplay) {
  const HeptagonalPrism prism;
  ASSERT_EQ(prism.vertices.size(), 14u);
  // Vertex 0 lies at angle zero on the X axis, so its coordinates compare exactly. Vertex 7 is the
  // same corner of the top ring.
  EXPECT_EQ(prism.vertices[0], (Vec3{162.0, 0.0, -121.5}));
  EXPECT_EQ(prism.vertices[7], (Vec3{162.0, 0.0, 121.5}));
  // One seventh of a turn on: 162 * cos(2 pi / 7) = 101.005 and 162 * sin(2 pi / 7) = 126.657.
  EXPECT_NEAR(prism.vertices[1][0], 101.005, 1e-3);
  EXPECT_NEAR(prism.vertices[1][1], 126.657, 1e-3);
  EXPECT_EQ(prism.vertices[1][2], -121.5);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const Vec3& bottom = prism.vertices[i];
    const Vec3& top = prism.vertices[7 + i];
    EXPECT_EQ(bottom[0], top[0]);
    EXPECT_EQ(bottom[1], top[1]);
    EXPECT_EQ(bottom[2], -121.5);
    EXPECT_EQ(top[2], 121.5);
    EXPECT_NEAR(std::hypot(bottom[0], bottom[1]), 162.0, 1e-9);
    // Counter-clockwise seen from +Z: each vertex a seventh of a turn past the one before.
    const double turn = std::atan2(bottom[1], bottom[0]);
    const double expected = 2.0 * std::numbers::pi * i / 7.0;
    // atan2 stays within half a turn of zero while the expected angle grows to 12 pi / 7, so the
    // two may differ by a whole turn. For i = 4 they are -6 pi / 7 and 8 pi / 7; remainder folds
    // that difference to zero.
    EXPECT_NEAR(std::remainder(turn - expected, 2.0 * std::numbers::pi), 0.0, 1e-12);
  }
}

// Each side i adds three edges: bottom i to i + 1, top likewise, then the upright i to i + 7. The
// last side wraps round to vertices 0 and 7.
TEST_F(PrismModel, EdgesInTheirFixedOrder) {
  const HeptagonalPrism prism;
  const std::vector<std::array<int, 2>> expected{
      {0, 1}, {7, 8},   {0, 7},   {1, 2}, {8, 9},   {1, 8},   {2, 3}, {9, 10},  {2, 9},  {3, 4},  {10, 11},
      {3, 10}, {4, 5}, {11, 12}, {4, 11}, {5, 6}, {12, 13}, {5, 12}, {6, 0}, {13, 7}, {6, 13}};
  EXPECT_EQ(prism.edges, expected);
}

// Faces 0 to 6 are the sides, going along the bottom edge and back along the top; face 7 is the
// bottom ring and face 8 the top.
TEST_F(PrismModel, FacesInTheirFixedOrder) {
  const HeptagonalPrism prism;
  const std::vector<std::vector<int>> expected{
      {0, 1, 8, 7},          {1, 2, 9, 8},  {2, 3, 10, 9}, {3, 4, 11, 10}, {4, 5, 12, 11},
      {5, 6, 13, 12},        {6, 0, 7, 13}, {0, 1, 2, 3, 4, 5, 6},
      {7, 8, 9, 10, 11, 12, 13}};
  EXPECT_EQ(prism.faces, expected);
}

struct SizeCase {
  int width;
  int height;
  double radius;
};

class PrismSize : public ViewMetricsTest, public ::testing::WithParamInterface<SizeCase> {};

// The radius is 0.15 of the shorter side: 1080 gives 162 in landscape and in portrait. The height
// is the distance in Z between the two rings, 243 there.
TEST_P(PrismSize, RadiusFollowsTheShorterSideAndHeightIsHalfAgainAsLarge) {
  const SizeCase c = GetParam();
  use_display(c.width, c.height);
  const HeptagonalPrism prism;
  EXPECT_DOUBLE_EQ(prism.vertices[0][0], c.radius);
  EXPECT_DOUBLE_EQ(prism.vertices[7][2] - prism.vertices[0][2], c.radius * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Displays, PrismSize,
                         ::testing::Values(SizeCase{1920, 1080, 162.0}, SizeCase{1080, 1920, 162.0},
                                           SizeCase{3840, 2160, 324.0}, SizeCase{800, 600, 90.0}));

// The mesh is fixed at construction: a prism built at 640x480 would have radius 72, but this one
// keeps 162.
TEST_F(PrismModel, KeepsTheSizeItWasBuiltWith) {
  const HeptagonalPrism prism;
  use_display(640, 480);
  EXPECT_EQ(prism.vertices[0], (Vec3{162.0, 0.0, -121.5}));
}

// An empty expected value means the point has no projection, as at depth 10 or nearer.
struct ProjectionCase {
  const char* name;
  Vec3 point;
  Vec3 camera_pos;
  Vec3 camera_angle;
  std::optional<Projection> expected;
};

class PrismProjection : public ViewMetricsTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(PrismProjection, WorkedCases) {
  const ProjectionCase& c = GetParam();
  const HeptagonalPrism prism;
  const auto got = prism.project(c.point, c.camera_pos, c.camera_angle);
  // Must stop the test on a mismatch, since the lines below dereference both optionals.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_NEAR(got->x, c.expected->x, 1e-3);
  EXPECT_NEAR(got->y, c.expected->y, 1e-3);
  EXPECT_NEAR(got->depth, c.expected->depth, 1e-3);
}

// SCALE is 0.75, so at depth 300 the factor is exactly 1: a point lands at (960 + X, 540 - Y).
INSTANTIATE_TEST_SUITE_P(
    At1080p, PrismProjection,
    ::testing::Values(
        ProjectionCase{"RightOfCentre", {100, 50, 0}, {0, 0, 100}, {0, 0, 0}, Projection{1110, 465, 100}},
        ProjectionCase{"LeftOfCentre", {-100, 50, 0}, {0, 0, 100}, {0, 0, 0}, Projection{810, 465, 100}},
        ProjectionCase{"DepthExactlyTenHasNone", {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, std::nullopt},
        ProjectionCase{"JustPastTen", {0, 0, 0}, {0, 0, 10.5}, {0, 0, 0}, Projection{960, 540, 10.5}},
        ProjectionCase{"BehindTheViewer", {0, 0, 0}, {0, 0, -50}, {0, 0, 0}, std::nullopt},
        ProjectionCase{"FactorOneAtDepth300", {-30, -20, 0}, {0, 0, 300}, {0, 0, 0}, Projection{930, 560, 300}},
        // Quarter turns: the rotated point shows in the depth and the screen position.
        ProjectionCase{"QuarterTurnAboutY", {10, 0, 0}, {0, 0, 300}, {0, HALF_PI, 0}, Projection{960, 540, 310}},
        ProjectionCase{"QuarterTurnAboutX", {0, 10, 0}, {0, 0, 300}, {HALF_PI, 0, 0}, Projection{960, 540, 310}},
        ProjectionCase{"QuarterTurnAboutZ", {10, 0, 0}, {0, 0, 300}, {0, 0, HALF_PI}, Projection{960, 530, 300}},
        // Rotation about Y before X: the other order would give a different point here.
        ProjectionCase{"YThenX", {10, 0, 0}, {0, 0, 300}, {HALF_PI, HALF_PI, 0}, Projection{960, 550, 300}},
        // ... and X before Z.
        ProjectionCase{"XThenZ", {0, 10, 0}, {0, 0, 300}, {HALF_PI, 0, HALF_PI}, Projection{960, 540, 310}},
        // Vertices 3 and 10 of the mesh at camera preset 0.
        ProjectionCase{"Vertex3AtPreset0",
                       {162 * std::cos(6 * std::numbers::pi / 7), 162 * std::sin(6 * std::numbers::pi / 7), -121.5},
                       {0, 50, 700},
                       {0.2, 0.5, 0},
                       Projection{910.167, 430.134, 540.883}},
        ProjectionCase{"Vertex10AtPreset0",
                       {162 * std::cos(6 * std::numbers::pi / 7), 162 * std::sin(6 * std::numbers::pi / 7), 121.5},
                       {0, 50, 700},
                       {0.2, 0.5, 0},
                       Projection{853.509, 476.218, 749.885}}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the mesh's own vertices, tying indices 3 and 10 to the coordinates written out in the
// table. The camera position is added after the rotation: vertex 3 turns to Z = -159.117, and 700
// more gives depth 540.883.
TEST_F(PrismModel, MeshVerticesThreeAndTenAtPreset0) {
  const HeptagonalPrism prism;
  const auto v3 = prism.project(prism.vertices[3], {0, 50, 700}, {0.2, 0.5, 0});
  const auto v10 = prism.project(prism.vertices[10], {0, 50, 700}, {0.2, 0.5, 0});
  ASSERT_TRUE(v3 && v10);
  EXPECT_NEAR(v3->x, 910.167, 1e-3);
  EXPECT_NEAR(v3->y, 430.134, 1e-3);
  EXPECT_NEAR(v3->depth, 540.883, 1e-3);
  EXPECT_NEAR(v10->x, 853.509, 1e-3);
  EXPECT_NEAR(v10->y, 476.218, 1e-3);
  EXPECT_NEAR(v10->depth, 749.885, 1e-3);
}

// Halving drops the fraction: 799 gives 399 and 601 gives 300. The origin has no offset from the
// centre, so exact comparison holds.
TEST_F(PrismModel, OddSizesPutTheCentreOnTheLowerWholePixel) {
  use_display(799, 601);
  const HeptagonalPrism prism;
  const auto p = prism.project({0, 0, 0}, {0, 0, 300}, {0, 0, 0});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 399.0);
  EXPECT_EQ(p->y, 300.0);
}

// The factor grows as depth shrinks and would reach 2 only at depth 0. The limit at 10 holds it to
// about 1.935.
TEST_F(PrismModel, FactorStaysBelowTwoNextToTheNearLimit) {
  const HeptagonalPrism prism;
  // Just past depth 10 the factor is 600 / 310.000001; one pixel of model space stays under 2.
  const auto p = prism.project({1, 0, 0}, {0, 0, 10.000001}, {0, 0, 0});
  ASSERT_TRUE(p);
  EXPECT_GT(p->x - 960.0, 1.9);
  EXPECT_LT(p->x - 960.0, 2.0);
}

// Unlike the mesh, project takes scale and centre at the time of the call. The prism is built at
// 1080p, yet the factor here is 400 / 400 = 1 and X lands at 640 + 100; the 1080p metrics would
// give 960 + 120.
TEST_F(PrismModel, ProjectionReadsTheCurrentMetrics) {
  const HeptagonalPrism prism;
  use_display(1280, 720);  // SCALE 0.5: factor 400 / (Z + 200), centre (640, 360)
  const auto p = prism.project({100, 0, 0}, {0, 0, 200}, {0, 0, 0});
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 740.0);
  EXPECT_DOUBLE_EQ(p->y, 360.0);
}

}  // namespace
}  // namespace kaleidra

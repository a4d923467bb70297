// Scene::describe against the software renderer, with no GPU: the description painted back by
// the drawing layer's own operations (a plain replay kept here) gives the software picture
// exactly, pixel for pixel, frame after frame; and describing draws nothing from the
// generator and changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/scene.h"
#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/draw_list.h"
#include "gfx/raster.h"
#include "particles/magic_particle.h"
#include "prism/face_colors.h"
#include "tests/support/draw_list_replay.h"
#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using testing::FakeClock;
using testing::replay;

long count_different(const Surface& a, const Surface& b) {
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.row(y)[x] != b.row(y)[x];
  return n;
}

std::vector<double> next_draws(Random generator) {
  std::vector<double> out(700);
  for (double& v : out) v = generator.random();
  return out;
}

struct DescribeCase {
  int width, height;
};

class SceneDescribeTest : public ::testing::TestWithParam<DescribeCase> {
 protected:
  void TearDown() override { reset_view_metrics(); }
};

// Every figure and camera preset: a frame every 2.5 s over the whole cycle of 125 s, every
// frame between them stepped.
TEST_P(SceneDescribeTest, ReplayedDescriptionIsTheSoftwarePicture) {
  const auto [width, height] = GetParam();
  reset_view_metrics();
  set_view_metrics(width, height);
  FakeClock painted_clock, described_clock;
  rng().seed(7);
  Scene painted(painted_clock);
  Random painted_rng = rng();
  rng().seed(7);
  Scene described(described_clock);
  Random described_rng = rng();
  Surface screen(width, height, false), replayed(width, height, false);
  DrawList list;
  int compared = 0, with_faces = 0;
  for (int frame = 1; frame <= 125 * 60; ++frame) {
    const double t = frame / 60.0;
    const bool shown = frame % 150 == 75;
    painted_clock.time = described_clock.time = t;
    rng() = painted_rng;
    painted.camera_cycle_step();
    if (shown)
      painted.clear_and_draw(screen, t);
    else
      painted.advance(t);
    painted_rng = rng();
    rng() = described_rng;
    described.camera_cycle_step();
    described.advance(t);
    described_rng = rng();
    if (!shown) continue;
    described.describe(list);
    ASSERT_EQ(next_draws(described_rng), next_draws(rng())) << "describe drew from the generator";
    bool covered = true;
    replay(list, replayed, covered);
    EXPECT_TRUE(covered) << "at " << t << " s a face's polygon reaches past its block grid on the screen";
    EXPECT_EQ(count_different(screen, replayed), 0) << "at " << t << " s";
    ASSERT_EQ(next_draws(painted_rng), next_draws(described_rng)) << "at " << t << " s";
    ++compared;
    with_faces += !list.faces().empty();
  }
  EXPECT_EQ(compared, 50);
  // At these sizes the prism is small, and faces seen nearly edge-on are left out.
  EXPECT_GT(with_faces, compared / 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SceneDescribeTest, ::testing::Values(DescribeCase{320, 180}, DescribeCase{333, 187}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The prism near the camera and off to the side: its faces reach past the screen's edges, and
// only the blocks that can show are given, yet the replay still paints what the software does.
TEST(SceneDescribePrismTest, FacesCutByTheScreenKeepTheirBlocks) {
  reset_view_metrics();
  set_view_metrics(400, 240);
  rng().seed(3);
  HeptagonalPrism painted, described;
  Surface screen(400, 240, false), replayed(400, 240, false);
  DrawList list;
  long cut = 0, cut_across = 0;
  for (int shot = 0; shot < 12; ++shot) {
    const Vec3 position{(shot % 3 - 1) * 150.0, (shot % 4 - 1.5) * 60.0, 40.0 + 10.0 * shot};
    const Vec3 angle{0.5 * shot, 0.8 * shot, 0.2 * shot};
    const double t = 1.3 * shot;
    const Random before = rng();
    fill(screen, Rgba(BACKGROUND));
    painted.draw(screen, position, angle, t);
    const Random after_painting = rng();
    // Prepared for painting (the seams a byte each) and for description only (a bit each):
    // both describe the same, and draw as painting does.
    for (const bool packed : {false, true}) {
      const std::string where = "shot " + std::to_string(shot) + (packed ? ", packed" : ", bytes");
      rng() = before;
      if (packed) {
        described.prepare_description(position, angle, t);
      } else {
        described.prepare_draw(position, angle, t);
      }
      EXPECT_EQ(next_draws(rng()), next_draws(after_painting)) << where;
      list.clear();
      list.set_screen(400, 240);
      described.describe(list);
      for (const DrawFace& face : list.faces()) {
        cut += face.columns * face.pixel_size < face.box.w || face.rows * face.pixel_size < face.box.h;
        cut_across += face.rows * face.pixel_size < face.box.h;
        EXPECT_LE(face.columns, 400 / face.pixel_size + 2);
        EXPECT_LE(face.rows, 240 / face.pixel_size + 2);
      }
      bool covered = true;
      replay(list, replayed, covered);
      EXPECT_TRUE(covered) << where;
      EXPECT_EQ(count_different(screen, replayed), 0) << where;
    }
  }
  EXPECT_GT(cut_across, 5) << "the shots should cut faces' columns at the screen's top or bottom";
  EXPECT_GT(cut, 5) << "the shots should cut faces' block grids at the screen's edges";
  reset_view_metrics();
}

// Describing twice gives the same list, and the scene and the generator are as before.
TEST(SceneDescribeStateTest, DescribingChangesNothing) {
  reset_view_metrics();
  set_view_metrics(320, 180);
  rng().seed(11);
  FakeClock clock;
  Scene scene(clock);
  for (int frame = 1; frame <= 200; ++frame) scene.advance(frame / 60.0);
  const Random before = rng();
  const CameraPose pose = scene.camera_rig.cameras[0];
  DrawList a, b;
  scene.describe(a);
  scene.describe(b);
  EXPECT_EQ(next_draws(before), next_draws(rng()));
  EXPECT_EQ(scene.camera_rig.cameras[0], pose);
  ASSERT_EQ(a.runs().size(), b.runs().size());
  ASSERT_EQ(a.quads().size(), b.quads().size());
  const std::vector<DrawLine> lines = testing::lines_of(a), again = testing::lines_of(b);
  ASSERT_GT(lines.size(), 25u);
  ASSERT_EQ(lines.size(), again.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].start, again[k].start);
    EXPECT_EQ(lines[k].end, again[k].end);
  }
  EXPECT_TRUE(std::equal(a.block_words().begin(), a.block_words().end(), b.block_words().begin(),
                         b.block_words().end()));
  // The clear comes first and is the background; the prism's outline comes last.
  EXPECT_EQ(a.background(), BACKGROUND);
  EXPECT_EQ(a.runs().back().kind, DrawKind::quads);
  EXPECT_EQ(lines.back().color, (Rgba(255, 255, 255, 255)));
  reset_view_metrics();
}

}  // namespace
}  // namespace kaleidra

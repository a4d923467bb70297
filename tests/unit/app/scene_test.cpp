#include "app/scene.h"
#include "app/scene_steps.h"

#include <gtest/gtest.h>

#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using testing::FakeClock;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_view_metrics();
    set_view_metrics(320, 180);
    rng().seed(99);
  }
  void TearDown() override { reset_view_metrics(); }

  FakeClock clock{5.0};
};

int count_different(const Surface& a, const Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.get_pixel(x, y) == b.get_pixel(x, y))) ++n;
  return n;
}

TEST_F(SceneTest, BuildsTwentyFiveParticlesFromTheFixedViewMetrics) {
  const Scene scene(clock);
  ASSERT_EQ(scene.magic_particles.size(), 25u);
  for (const MagicParticle& p : scene.magic_particles) {
    EXPECT_EQ(p.orbit_center, (PointI{160, 90}));
    EXPECT_DOUBLE_EQ(p.max_radius, 180 * 0.45);
    EXPECT_EQ(p.choreography_phase, 0);
    EXPECT_TRUE(p.trail_positions.empty());
  }
  EXPECT_EQ(scene.camera_rig.current_camera, 0);
  EXPECT_EQ(scene.camera_rig.last_camera_change, 5.0);
}

// The particles are made one after the other, in list order, with nothing else drawing from
// the generator in between: the same seed gives the same particles made by hand.
TEST_F(SceneTest, ParticlesAreMadeOneAfterTheOtherInListOrder) {
  const Scene scene(clock);
  rng().seed(99);
  const HeptagonalPrism prism;  // built first, as the scene does
  for (std::size_t i = 0; i < scene.magic_particles.size(); ++i) {
    SCOPED_TRACE(i);
    const MagicParticle expected;
    const MagicParticle& got = scene.magic_particles[i];
    EXPECT_EQ(got.size, expected.size);
    EXPECT_EQ(got.orbit_angle, expected.orbit_angle);
    EXPECT_EQ(got.orbit_speed, expected.orbit_speed);
    EXPECT_EQ(got.particle_id, expected.particle_id);
    EXPECT_EQ(got.base_color, expected.base_color);
  }
}

// A frame is: clear; each particle steps and draws in list order; the camera turns; the prism is
// drawn with that pose over the particles. The same steps by hand give the same pixels, and the
// prism drawn under the particles gives a different picture.
TEST_F(SceneTest, FrameDrawsParticlesThenThePrismOnTop) {
  const double t = 3.25;
  Scene scene(clock);
  Surface frame(320, 180, false);
  scene.render_frame(frame, t);

  rng().seed(99);
  Scene by_hand(clock);
  Surface expected(320, 180, false);
  fill(expected, BACKGROUND);
  for (MagicParticle& p : by_hand.magic_particles) {
    p.update(t);
    p.draw(expected);
  }
  CameraPose pose = by_hand.camera_rig.cameras[0];
  for (int i = 0; i < 3; ++i) pose.camera_angle[static_cast<std::size_t>(i)] += 0.02 * (i == 0 ? 0.7 : i == 1 ? 1.2 : 0.4);
  by_hand.prism.draw(expected, pose.camera_pos, pose.camera_angle, t);
  EXPECT_EQ(count_different(frame, expected), 0);

  rng().seed(99);
  Scene reversed(clock);
  Surface under(320, 180, false);
  fill(under, BACKGROUND);
  reversed.prism.draw(under, pose.camera_pos, pose.camera_angle, t);
  for (MagicParticle& p : reversed.magic_particles) {
    p.update(t);
    p.draw(under);
  }
  EXPECT_GT(count_different(frame, under), 0) << "the test cannot tell the drawing order";
}

TEST_F(SceneTest, EveryParticleGetsTheFramesOneElapsedTime) {
  Scene scene(clock);
  Surface frame(320, 180, false);
  scene.render_frame(frame, 60.0);  // the third figure, 50..75 s
  for (const MagicParticle& p : scene.magic_particles) {
    EXPECT_EQ(p.choreography_phase, 2);
    EXPECT_EQ(p.trail_positions.size(), 1u);
    EXPECT_EQ(p.pos, p.trail_positions.back());
  }
}

TEST_F(SceneTest, FirstPoseIsPresetZeroTurnedOnceAndTheCycleFollowsTheClock) {
  Scene scene(clock);
  EXPECT_EQ(scene.last_pose(), generate_distinct_cameras()[0]);
  Surface frame(320, 180, false);
  scene.render_frame(frame, 0.0);
  EXPECT_NEAR(scene.last_pose().camera_angle[0], 0.214, 1e-12);
  EXPECT_NEAR(scene.last_pose().camera_angle[1], 0.524, 1e-12);
  EXPECT_NEAR(scene.last_pose().camera_angle[2], 0.008, 1e-12);

  clock.time = 5.0 + 15.0;
  scene.render_frame(frame, 15.0);
  EXPECT_EQ(scene.camera_rig.current_camera, 0);
  clock.time = 5.0 + 15.5;
  scene.render_frame(frame, 15.5);
  EXPECT_EQ(scene.camera_rig.current_camera, 1);
  EXPECT_EQ(scene.last_pose().camera_pos, (Vec3{0, -300, 600}));
  EXPECT_NEAR(scene.last_pose().camera_angle[0], 0.814, 1e-12);
}

TEST_F(SceneTest, ClearPaintsTheWholeTargetInTheBackground) {
  Surface target(7, 5, false);
  target.set_pixel(3, 3, Rgba(255, 0, 0));
  SceneSteps::clear(target);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(target.get_pixel(x, y), Rgba(BACKGROUND));
}

// Frames advanced without pixels leave the particles, the camera and the generator exactly
// where drawn frames leave them, over a figure and a camera change: the frame drawn after them
// (a full repaint) is the one a run that drew every frame shows, and the generator goes on with
// the same numbers.
TEST_F(SceneTest, FramesAdvancedWithoutPixelsLeaveTheStateOfDrawnFrames) {
  constexpr int FRAMES = 40;
  const auto frame_time = [](int i) { return 24.0 + 0.05 * i; };  // the sway, then the ring at 25 s
  Scene drawn(clock);
  Surface every(320, 180, false);
  for (int i = 0; i < FRAMES; ++i) {
    clock.time = 5.0 + frame_time(i) * 0.4;  // the camera's stint of 15 s ends on the way
    drawn.render_frame(every, frame_time(i));
  }
  const double drawn_next = rng().random();

  rng().seed(99);
  clock.time = 5.0;
  Scene advanced(clock);
  Surface last(320, 180, false);
  for (int i = 0; i < FRAMES - 1; ++i) {
    clock.time = 5.0 + frame_time(i) * 0.4;
    advanced.camera_cycle_step();
    advanced.advance(frame_time(i));
  }
  clock.time = 5.0 + frame_time(FRAMES - 1) * 0.4;
  advanced.camera_cycle_step();
  SceneSteps::clear(last);
  advanced.cleared_by_caller(last);
  advanced.draw(last, frame_time(FRAMES - 1));

  EXPECT_EQ(advanced.camera_rig.current_camera, drawn.camera_rig.current_camera);
  EXPECT_EQ(advanced.last_pose(), drawn.last_pose());
  for (std::size_t k = 0; k < drawn.magic_particles.size(); ++k) {
    EXPECT_EQ(advanced.magic_particles[k].pos, drawn.magic_particles[k].pos) << k;
    EXPECT_EQ(advanced.magic_particles[k].trail_positions, drawn.magic_particles[k].trail_positions) << k;
    EXPECT_EQ(advanced.magic_particles[k].choreography_phase, 1) << k;
  }
  EXPECT_EQ(count_different(last, every), 0);
  EXPECT_EQ(rng().random(), drawn_next);
}

}  // namespace
}  // namespace kaleidra

/*
 * Checks how a camera rig picks among three preset poses and how it turns the one in use. A fake
 * clock, set by hand, stands in for real time, so the tests can land exactly on the 15-second
 * limit. cycle_step moves on to the next preset by the clock, while turn adds a fixed step to the
 * current preset's angles and keeps the result in the rig's own list. The two share
 * current_camera, so a switch decides which preset later turns change.
 */
#include "app/camera_rig.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using testing::FakeClock;

// Turned angles are sums of rounded doubles, so they are compared within a margin; positions and
// untouched presets are compared exactly.
constexpr double TOLERANCE = 1e-12;

void expect_angles(const Vec3& angle, double x, double y, double z, double tolerance = TOLERANCE) {
  EXPECT_NEAR(angle[0], x, tolerance);
  EXPECT_NEAR(angle[1], y, tolerance);
  EXPECT_NEAR(angle[2], z, tolerance);
}

TEST(CameraRig, PresetsInOrder) {
  const std::vector<CameraPose> cameras = generate_distinct_cameras();
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0], (CameraPose{{0, 50, 700}, {0.2, 0.5, 0}}));
  EXPECT_EQ(cameras[1], (CameraPose{{0, -300, 600}, {0.8, 0.3, 0.1}}));
  EXPECT_EQ(cameras[2], (CameraPose{{200, 100, 650}, {0.4, 1.2, 0.3}}));
  // A new list each time: turning one run's presets leaves the next run's untouched.
  std::vector<CameraPose> again = generate_distinct_cameras();
  again[0].camera_angle[0] = 9.0;
  EXPECT_EQ(generate_distinct_cameras()[0].camera_angle[0], 0.2);
}

TEST(CameraRig, StartsOnPresetZeroAtTheMomentItIsMade) {
  FakeClock clock(123.5);
  const CameraRig rig(clock);
  EXPECT_EQ(rig.current_camera, 0);
  EXPECT_EQ(rig.last_camera_change, 123.5);
  EXPECT_EQ(rig.cameras, generate_distinct_cameras());
  EXPECT_EQ(rig.rotation_speed, 0.02);
}

TEST(CameraRig, SwitchesOnlyWhenStrictlyMoreThanFifteenSecondsHavePassed) {
  struct Case {
    double elapsed;
    int expected_camera;
  };
  for (const Case c : {Case{0.0, 0}, Case{14.999, 0}, Case{15.0, 0}, Case{15.000001, 1}, Case{16.0, 1}}) {
    SCOPED_TRACE(c.elapsed);
    FakeClock clock(100.0);
    CameraRig rig(clock);
    clock.time = 100.0 + c.elapsed;
    rig.cycle_step();
    EXPECT_EQ(rig.current_camera, c.expected_camera);
  }
}

TEST(CameraRig, NextStintIsMeasuredFromASecondReadingOfTheClock) {
  FakeClock clock(0.0);
  CameraRig rig(clock);
  // The first reading, 20.0, decides the switch, and the second, 20.5, becomes the start of the
  // next stint.
  clock.scripted_readings = {20.0, 20.5};
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 1);
  EXPECT_EQ(rig.last_camera_change, 20.5);

  // 15 s after the first reading but not after the second: no switch yet.
  clock.time = 35.25;
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 1);
  // 35.5 - 20.5 is exactly 15, which is not yet more than 15, so the camera stays.
  clock.time = 35.5;
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 1);
  clock.time = 35.51;
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 2);
}

TEST(CameraRig, LongStallGivesOneSwitchAndCycleWraps) {
  FakeClock clock(0.0);
  CameraRig rig(clock);
  clock.time = 31.0;  // two cycles' worth in one frame
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 1);
  EXPECT_EQ(rig.last_camera_change, 31.0);
  // The clock has not moved since the switch at 31.0, so the elapsed time is 0 and the stall's
  // extra seconds are not carried over.
  rig.cycle_step();
  EXPECT_EQ(rig.current_camera, 1);

  for (int expected : {2, 0, 1}) {
    clock.time += 15.5;
    rig.cycle_step();
    EXPECT_EQ(rig.current_camera, expected);
  }
}

TEST(CameraRig, FirstTurnGivesPresetZeroTurnedOnce) {
  FakeClock clock;
  CameraRig rig(clock);
  const CameraPose pose = rig.turn();
  EXPECT_EQ(pose.camera_pos, (Vec3{0, 50, 700}));
  expect_angles(pose.camera_angle, 0.214, 0.524, 0.008);
  // Stored back into the preset, the others untouched.
  EXPECT_EQ(rig.cameras[0], pose);
  EXPECT_EQ(rig.cameras[1], generate_distinct_cameras()[1]);
  EXPECT_EQ(rig.cameras[2], generate_distinct_cameras()[2]);
}

TEST(CameraRig, SixtyTurnsMakeOneSecondsWorthAndAnglesAreNeverWrapped) {
  FakeClock clock;
  CameraRig rig(clock);
  for (int i = 0; i < 60; ++i) rig.turn();
  // Each turn adds 0.014, 0.024 and 0.008, so 60 turns add 0.84, 1.44 and 0.48. The margin is
  // wider because rounding builds up with every addition.
  expect_angles(rig.cameras[0].camera_angle, 0.2 + 0.84, 0.5 + 1.44, 0.48, 1e-9);
  for (int i = 0; i < 940; ++i) rig.turn();
  // 1000 turns: about Y 0.5 + 24, far past one full turn.
  expect_angles(rig.cameras[0].camera_angle, 0.2 + 14.0, 0.5 + 24.0, 8.0, 1e-9);
  EXPECT_EQ(rig.cameras[0].camera_pos, (Vec3{0, 50, 700}));
}

TEST(CameraRig, EachPresetKeepsTheTurnItGathered) {
  FakeClock clock(0.0);
  CameraRig rig(clock);
  const auto presets = generate_distinct_cameras();
  const int turns[3] = {5, 3, 7};
  // Each stint turns the current preset, then steps 15.5 s ahead to force one switch, so three
  // stints lead from 0 through 1 and 2 back to 0.
  for (int stint = 0; stint < 3; ++stint) {
    for (int i = 0; i < turns[stint]; ++i) rig.turn();
    clock.time += 15.5;
    rig.cycle_step();
  }
  ASSERT_EQ(rig.current_camera, 0);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const Vec3& start = presets[static_cast<std::size_t>(p)].camera_angle;
    // For preset 1, three turns give 0.8 + 0.042, 0.3 + 0.072 and 0.1 + 0.024.
    expect_angles(rig.cameras[static_cast<std::size_t>(p)].camera_angle, start[0] + turns[p] * 0.014,
                  start[1] + turns[p] * 0.024, start[2] + turns[p] * 0.008, 1e-12);
  }
  // Preset 0 goes on from where it was left.
  const CameraPose pose = rig.turn();
  // Six turns are the five from the first stint plus this one.
  expect_angles(pose.camera_angle, 0.2 + 6 * 0.014, 0.5 + 6 * 0.024, 6 * 0.008, 1e-12);
}

}  // namespace
}  // namespace kaleidra

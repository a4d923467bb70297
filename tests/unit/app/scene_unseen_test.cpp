// Frames stepped without their pixels, in any number of bands: advance (for frames another
// renderer paints) and advance_unseen (for frames nobody sees) leave the particles, the camera
// and the generator exactly where drawn frames leave them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/scene.h"
#include "app/scene_steps.h"
#include "core/random.h"
#include "core/view.h"
#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using testing::FakeClock;

enum class Step { advance, advance_unseen };

class SceneStepTest : public ::testing::TestWithParam<std::tuple<int, Step>> {
 protected:
  void SetUp() override {
    reset_view_metrics();
    set_view_metrics(W, H);
  }
  void TearDown() override { reset_view_metrics(); }

  static constexpr int W = 480;
  static constexpr int H = 270;
  static constexpr int FRAMES = 40;
  // The ring's sway from 24 s, the change of figure at 25 s; the clock runs the camera's stint
  // of 15 s to its end on the way.
  static double frame_time(int i) { return 24.0 + 0.05 * i; }
  static double clock_time(int i) { return 5.0 + frame_time(i) * 0.4; }
};

int count_different(const Surface& a, const Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += !(a.get_pixel(x, y) == b.get_pixel(x, y));
  return n;
}

TEST_P(SceneStepTest, AStretchWithoutPixelsLeavesTheStateOfDrawnFrames) {
  const auto [bands, step] = GetParam();

  rng().seed(31);
  FakeClock drawn_clock(5.0);
  Scene drawn(drawn_clock);
  drawn.set_bands(bands);
  Surface every(W, H, false);
  for (int i = 0; i < FRAMES; ++i) {
    drawn_clock.time = clock_time(i);
    drawn.render_frame(every, frame_time(i));
  }
  ASSERT_EQ(drawn.bands_drawn(), bands);
  const double drawn_next = rng().random();

  rng().seed(31);
  FakeClock clock(5.0);
  Scene stepped(clock);
  stepped.set_bands(bands);
  Surface screen(W, H, false);
  // A few frames drawn first, so the stretch starts from a screen the scene has drawn on.
  for (int i = 0; i < FRAMES; ++i) {
    clock.time = clock_time(i);
    if (i < 5 || i == FRAMES - 1) {
      if (i == FRAMES - 1) {
        // The frame after the stretch repaints everything, as the run does.
        stepped.camera_cycle_step();
        SceneSteps::clear(screen);
        stepped.cleared_by_caller(screen);
        stepped.draw(screen, frame_time(i));
      } else {
        stepped.render_frame(screen, frame_time(i));
      }
      continue;
    }
    stepped.camera_cycle_step();
    if (step == Step::advance) {
      stepped.advance(frame_time(i));
    } else {
      stepped.advance_unseen(frame_time(i));
    }
  }

  EXPECT_EQ(stepped.camera_rig.current_camera, drawn.camera_rig.current_camera);
  EXPECT_EQ(stepped.last_pose(), drawn.last_pose());
  for (std::size_t k = 0; k < drawn.magic_particles.size(); ++k) {
    EXPECT_EQ(stepped.magic_particles[k].pos, drawn.magic_particles[k].pos) << k;
    EXPECT_EQ(stepped.magic_particles[k].trail_positions, drawn.magic_particles[k].trail_positions) << k;
    EXPECT_EQ(stepped.magic_particles[k].trail_colors, drawn.magic_particles[k].trail_colors) << k;
  }
  EXPECT_EQ(count_different(screen, every), 0);
  EXPECT_EQ(rng().random(), drawn_next);
}

INSTANTIATE_TEST_SUITE_P(BandsAndSteps, SceneStepTest,
                         ::testing::Combine(::testing::Values(1, 2, 4),
                                            ::testing::Values(Step::advance, Step::advance_unseen)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "_bands_" +
                                  (std::get<1>(info.param) == Step::advance ? "advance" : "advance_unseen");
                         });

}  // namespace
}  // namespace kaleidra

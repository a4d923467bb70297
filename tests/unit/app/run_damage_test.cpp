// The run clears only what the last frame drew and shows only what changed. Whatever it saves,
// every frame shown must be the very picture a full clear and a full present give, and every
// pixel that changed from one shown frame to the next must lie in the rectangles presented.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/scene_steps.h"
#include "core/color.h"
#include "gfx/raster.h"
#include "run_fixture.h"

namespace kaleidra {
namespace {

// Large enough against the damage tiles that the particles mark only part of the screen, so a
// mark missing anywhere leaves a stale pixel behind.
constexpr int W = 640;
constexpr int H = 360;

// Elapsed time of loop frame i: a stretch at the start, one across the camera's first switch
// (15 s) and one across the first change of figure (25 s), so the trails empty and refill and
// the prism jumps to another preset while the screen keeps the last frames' pixels.
double frame_time(int i) {
  if (i < 60) return i / 60.0;
  if (i < 130) return 14.5 + (i - 60) / 60.0;
  return 24.4 + (i - 130) / 60.0;
}
constexpr int FRAMES = 200;

bool inside_any(std::span<const Rect> rects, int x, int y) {
  for (const Rect& r : rects)
    if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return true;
  return false;
}

std::uint64_t pixels_hash(const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) h = (h ^ s.row(y)[x]) * 1099511628211ull;
  return h;
}

class RunDamageTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    display.sizes = std::vector<Size>{{W, H}};
    display.quit_at_drain = FRAMES - 1;
    clock = testing::FakeClock(START);
    // Each drain sets the clock for that frame, so the frame's one time sample is frame_time.
    display.on_drain = [this](int i) { clock.time = START + frame_time(i); };
  }

  // The frames as the plain path makes them: the whole screen cleared, then drawn.
  std::vector<std::uint64_t> reference_hashes() {
    reset_view_metrics();
    set_view_metrics(W, H);
    rng().seed(2024);
    testing::FakeClock reference_clock(START);
    Scene scene(reference_clock);
    std::vector<std::uint64_t> hashes;
    Surface screen(W, H, false);
    for (int i = 0; i < FRAMES; ++i) {
      reference_clock.time = START + frame_time(i);
      scene.camera_cycle_step();
      SceneSteps::clear(screen);
      scene.draw(screen, frame_time(i));
      hashes.push_back(pixels_hash(screen));
    }
    reset_view_metrics();
    rng().seed(2024);
    return hashes;
  }

  static constexpr double START = 3.0;
};

TEST_F(RunDamageTest, PartialClearsAndPresentsShowExactlyTheFullFrames) {
  const std::vector<std::uint64_t> expected = reference_hashes();

  // Each present is looked at once it is final, at the next call: the pixels it showed, the
  // ones the present before showed, and the rectangles it named.
  int loop_presents = -2;  // the start-up presents come first
  bool pending = false;
  Surface before;
  int wrong_frames = 0, uncovered_frames = 0, partial_presents = 0;
  long long presented_area = 0;
  display.on_call = [&](const std::string& entry) {
    if (entry.starts_with("present 0")) {
      pending = true;
      return;
    }
    if (!pending) return;
    pending = false;
    const testing::FakeScreen& primary = display.screen(0);
    const Surface& shown = primary.surface;
    const int frame = loop_presents++;
    if (frame >= 0) {
      SCOPED_TRACE("frame " + std::to_string(frame) + " at " + std::to_string(frame_time(frame)) + " s");
      if (pixels_hash(shown) != expected[static_cast<std::size_t>(frame)]) ++wrong_frames;
      const std::vector<Rect>& rects = primary.last_changed;
      if (!rects.empty()) {
        ++partial_presents;
        for (const Rect& r : rects) presented_area += static_cast<long long>(r.w) * r.h;
        // A changed pixel outside the rectangles would never reach the display.
        int uncovered = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            if (shown.row(y)[x] != before.row(y)[x] && !inside_any(rects, x, y)) ++uncovered;
        EXPECT_EQ(uncovered, 0) << "changed pixels outside the presented rectangles";
        uncovered_frames += uncovered > 0;
      }
    }
    before = shown;
  };
  run();
  ASSERT_EQ(loop_presents, FRAMES);
  EXPECT_EQ(wrong_frames, 0) << "frames that differ from a fully cleared frame";
  EXPECT_EQ(uncovered_frames, 0);
  // The saving is real: all frames but the first are partial, and on average far less than
  // the whole screen is shown.
  EXPECT_EQ(partial_presents, FRAMES - 1);
  EXPECT_LT(presented_area, static_cast<long long>(FRAMES - 1) * W * H / 2);
}

TEST_F(RunDamageTest, FurtherDisplaysStayBlackAndAreRepaintedOnlyWhenExposed) {
  display.sizes = std::vector<Size>{{W, H}, {40, 30}};
  display.keep_presented_frames = true;
  display.quit_at_drain = 9;
  display.event_batches.resize(10);
  display.event_batches[4] = {Event{EventType::exposed}};
  display.event_batches[7] = {Event{EventType::other}};
  run();
  // Logged per frame: what each frame did to either screen.
  std::vector<std::string> per_frame;
  std::string current;
  for (std::size_t i = static_cast<std::size_t>(display.index_of("drain_events")); i < display.log.size(); ++i) {
    const std::string& e = display.log[i];
    if (e == "drain_events") {
      if (!current.empty()) per_frame.push_back(current);
      current = "frame:";
    } else if (e.starts_with("clear") || e.starts_with("present")) {
      current += " " + e;
    }
  }
  per_frame.push_back(current);
  const std::string full = "frame: clear 0 (8, 12, 24) clear 1 (0, 0, 0) present 0 present 1";
  const std::string partial = "frame: present 0";
  EXPECT_THAT(per_frame, ::testing::ElementsAre(full, partial, partial, partial, full, partial, partial, full,
                                                partial, partial));
  // Full frames present the whole primary; the others name what changed.
  const testing::FakeScreen& primary = display.screen(0);
  ASSERT_EQ(primary.presented_changed.size(), 12u);
  EXPECT_TRUE(primary.presented_changed[2].empty());
  EXPECT_FALSE(primary.presented_changed[3].empty());
  EXPECT_TRUE(primary.presented_changed[6].empty());
  EXPECT_TRUE(primary.presented_changed[9].empty());
  EXPECT_EQ(display.screen(1).surface.get_pixel(5, 5), Rgba(0, 0, 0));
}

// A frame whose pixels can't be reached is shown cleared; the next one paints everything again,
// so nothing of the frame before the gap survives.
TEST_F(RunDamageTest, AFrameWithoutPixelsIsFollowedByAFullFrame) {
  display.keep_presented_frames = true;
  display.quit_at_drain = 5;
  display.fail("surface", 3, 0);  // call 0 is the check at opening: loop frame 2 gets nothing
  run();
  const testing::FakeScreen& primary = display.screen(0);
  ASSERT_EQ(primary.presented_changed.size(), 8u);
  EXPECT_TRUE(primary.presented_changed[4].empty()) << "the frame without pixels";
  EXPECT_TRUE(primary.presented_changed[5].empty()) << "the frame after it";
  EXPECT_FALSE(primary.presented_changed[6].empty());
  EXPECT_EQ(display.count("clear 0"), 2 + 3);  // start-up twice; loop frames 0, 2 and 3
}

// A surface the scene has not drawn on before has pixels it knows nothing of: the first clear
// on it covers all of it, so a frame drawn there is the full picture.
TEST(SceneDamage, ANewSurfaceIsClearedWhole) {
  reset_view_metrics();
  set_view_metrics(W, H);
  rng().seed(5);
  testing::FakeClock clock(1.0);
  Scene scene(clock);
  Surface first(W, H, false);
  for (int i = 0; i < 30; ++i) scene.render_frame(first, i / 60.0);
  Surface other(W, H, false);
  fill(other, Rgba(200, 0, 0));
  scene.render_frame(other, 0.5);
  EXPECT_TRUE(scene.changed_rects().size() == 1 && scene.changed_rects()[0].w == W && scene.changed_rects()[0].h == H);
  int red = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) red += other.get_pixel(x, y) == Rgba(200, 0, 0);
  EXPECT_EQ(red, 0);
  reset_view_metrics();
}

}  // namespace
}  // namespace kaleidra

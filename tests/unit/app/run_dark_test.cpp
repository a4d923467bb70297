// Frames nobody can see: the run goes on stepping them (events, exit rule, particles, camera,
// random draws, frame limiter) but clears and presents nothing, and the first frame seen again
// repaints every display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/random.h"
#include "run_fixture.h"
#include "tests/support/visibility_names.h"

namespace kaleidra {
namespace {

constexpr int W = 320;
constexpr int H = 180;
constexpr int FRAMES = 150;  // loop frames: the fake quits in the last one

// Dark from frame FROM up to (not including) frame TO; visible before and after.
struct DarkStretch {
  int from = 0;
  int to = 0;
  Visibility operator()(int frame) const {
    return frame >= from && frame < to ? Visibility::dark : Visibility::visible;
  }
};

class RunDarkTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    display.sizes = std::vector<Size>{{W, H}, {64, 48}, {32, 24}};
    display.quit_at_drain = FRAMES - 1;
  }

  RunSummary run_summary() {
    return run_fullscreen(display, clock, environment, [] {});
  }

  // Log positions of the visibility answers for the primary, with what they said.
  std::vector<std::pair<int, std::string>> answers() const {
    std::vector<std::pair<int, std::string>> out;
    for (std::size_t i = 0; i < display.log.size(); ++i) {
      const std::string& entry = display.log[i];
      if (entry.rfind("picture_visibility 0 ", 0) == 0) out.emplace_back(static_cast<int>(i), entry.substr(21));
    }
    return out;
  }

  // Log entries in [from, to) that begin with `prefix`.
  int count_between(int from, int to, const std::string& prefix) const {
    int n = 0;
    for (int i = from; i < to; ++i) n += display.log[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0;
    return n;
  }
};

// While the answer is dark nothing is cleared or presented on any display, but every frame
// still drains its events; the frame after the answer turns visible clears and presents every
// display whole (primary in the background, further ones black); the frames after it go back
// to presenting the primary only, without a whole clear. The report counts what was presented.
TEST_F(RunDarkTest, DarkFramesPresentNothingAndTheFirstFrameBackRepaintsEveryDisplay) {
  display.visibility = DarkStretch{20, 80};
  const RunSummary summary = run_summary();

  const auto said = answers();
  int dark_at = -1, back_at = -1;
  for (const auto& [index, answer] : said) {
    if (dark_at < 0 && answer == "dark") dark_at = index;
    if (dark_at >= 0 && back_at < 0 && answer == "visible") back_at = index;
  }
  ASSERT_GE(dark_at, 0) << "the run never asked during the dark stretch";
  ASSERT_GE(back_at, 0) << "the run never asked after it";

  EXPECT_EQ(count_between(dark_at, back_at, "clear"), 0);
  EXPECT_EQ(count_between(dark_at, back_at, "present"), 0);
  const int dark_frames = count_between(dark_at, back_at, "drain_events");
  // Dark from frame 20 to 80: noticed at most a tenth of a second late on each end.
  EXPECT_GE(dark_frames, 60 - 6);
  EXPECT_LE(dark_frames, 60 + 6);

  // The first frame back, up to the next drain.
  const int next_drain = display.index_of("drain_events", back_at);
  ASSERT_GT(next_drain, back_at);
  const std::vector<std::string> first_back(display.log.begin() + back_at + 1, display.log.begin() + next_drain);
  EXPECT_THAT(first_back, ::testing::ElementsAre("clear 0 (8, 12, 24)", "clear 1 (0, 0, 0)", "clear 2 (0, 0, 0)",
                                                 "present 0", "present 1", "present 2"));
  // Then partial frames: the primary shown, nothing cleared whole, the further displays left.
  const int after = display.index_of("drain_events", next_drain + 1);
  ASSERT_GT(after, next_drain);
  EXPECT_EQ(count_between(next_drain, after, "clear"), 0);
  EXPECT_EQ(count_between(next_drain, after, "present 0"), 1);
  EXPECT_EQ(count_between(next_drain, after, "present 1"), 0);

  EXPECT_EQ(summary.frames, FRAMES);
  EXPECT_EQ(summary.presents, display.screen(0).presents - 2);  // the start-up's two aside
  EXPECT_EQ(summary.frames - summary.presents, dark_frames);
}

// The question costs a round trip to the window system: a few times a second, not every frame.
TEST_F(RunDarkTest, VisibilityIsAskedTenTimesASecond) {
  std::vector<int> asked_in;
  display.visibility = [&asked_in](int frame) {
    asked_in.push_back(frame);
    return DarkStretch{40, 100}(frame);
  };
  run();
  // One question in the first frame, then one each 0.1 s: every 6th frame at 60 a second, or
  // the 7th where the sum of frame times falls just short.
  ASSERT_FALSE(asked_in.empty());
  EXPECT_EQ(asked_in.front(), 0);
  for (std::size_t i = 1; i < asked_in.size(); ++i) {
    const int gap = asked_in[i] - asked_in[i - 1];
    EXPECT_TRUE(gap == 6 || gap == 7) << "frames " << asked_in[i - 1] << " and " << asked_in[i];
  }
  EXPECT_GE(asked_in.size(), static_cast<std::size_t>(FRAMES / 7));
}

// Where the platform cannot tell, the run draws as it always has: every frame presented.
TEST_F(RunDarkTest, UnknownDraws) {
  for (const Visibility answer : {Visibility::unknown, Visibility::visible}) {
    testing::FakeDisplay fresh;
    fresh.environment = &environment;
    fresh.sizes = display.sizes;
    fresh.quit_at_drain = 29;
    fresh.visibility = [answer](int) { return answer; };
    clock = testing::FakeClock(0.0);
    const RunSummary summary = run_fullscreen(fresh, clock, environment, [] {});
    EXPECT_EQ(summary.frames, 30) << testing::visibility_name(answer);
    EXPECT_EQ(summary.presents, 30) << testing::visibility_name(answer);
    EXPECT_EQ(fresh.screen(0).presents, 32) << testing::visibility_name(answer);
  }
}

// A window exposed again while dark is asked about at once: the picture comes back in the
// frame of the event, not at the next regular question.
TEST_F(RunDarkTest, AnExposedWindowIsAskedAboutAtOnce) {
  display.visibility = DarkStretch{0, 33};
  display.event_batches.resize(34);
  display.event_batches[33] = {Event{EventType::exposed}};
  run();
  // Frame 33 drains the event, asks, and repaints.
  const int drain_33 = [&] {
    int seen = -1;
    for (std::size_t i = 0; i < display.log.size(); ++i)
      if (display.log[i] == "drain_events" && ++seen == 33) return static_cast<int>(i);
    return -1;
  }();
  ASSERT_GE(drain_33, 0);
  const int next_drain = display.index_of("drain_events", drain_33 + 1);
  EXPECT_EQ(count_between(drain_33, next_drain, "picture_visibility 0 visible"), 1);
  EXPECT_EQ(count_between(drain_33, next_drain, "present 0"), 1);
  EXPECT_EQ(count_between(0, drain_33, "present 0"), 2);  // the start-up's only
}

// After a dark stretch the run shows, frame for frame, the very pictures a run that drew every
// frame shows, and leaves the generator where that run leaves it: the dark frames stepped the
// particles, turned the camera and made every random draw.
TEST_F(RunDarkTest, AfterADarkStretchThePicturesAreThoseOfARunThatDrewEveryFrame) {
  auto record = [this](testing::FakeDisplay& d, std::vector<int>& frame_of_present) {
    d.environment = &environment;
    d.sizes = std::vector<Size>{{W, H}};
    d.quit_at_drain = FRAMES - 1;
    d.keep_presented_frames = true;
    d.on_call = [&d, &frame_of_present](const std::string& entry) {
      if (entry == "present 0") frame_of_present.push_back(d.drain_count - 1);
    };
  };
  rng().seed(77);
  clock = testing::FakeClock(0.0);
  testing::FakeDisplay every;
  std::vector<int> every_frames;
  record(every, every_frames);
  run_fullscreen(every, clock, environment, [] {});
  const double every_next = rng().random();

  rng().seed(77);
  clock = testing::FakeClock(0.0);
  testing::FakeDisplay dark;
  std::vector<int> dark_frames;
  record(dark, dark_frames);
  dark.visibility = DarkStretch{10, 100};
  run_fullscreen(dark, clock, environment, [] {});
  const double dark_next = rng().random();

  ASSERT_EQ(every_frames.size(), static_cast<std::size_t>(FRAMES + 2));
  ASSERT_LT(dark_frames.size(), every_frames.size() - 80);
  int compared_after = 0;
  for (std::size_t k = 2; k < dark_frames.size(); ++k) {
    const int frame = dark_frames[k];
    // Loop frame f is the every-frame run's present 2 + f.
    const Surface& expected = every.screen(0).presented[static_cast<std::size_t>(frame) + 2];
    const Surface& got = dark.screen(0).presented[k];
    int different = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) different += got.get_pixel(x, y) != expected.get_pixel(x, y);
    EXPECT_EQ(different, 0) << "loop frame " << frame;
    compared_after += frame >= 100;
  }
  EXPECT_GT(compared_after, 40);
  EXPECT_EQ(dark_next, every_next);
}

// Moving the mouse ends the run within the frame, dark or not; 7 pixels do not.
TEST_F(RunDarkTest, TheMouseEndsTheRunWhileDark) {
  struct Case {
    int dx;
    int frames;
  };
  for (const Case c : {Case{8, 61}, Case{7, FRAMES}}) {
    testing::FakeDisplay d;
    d.environment = &environment;
    d.sizes = display.sizes;
    d.quit_at_drain = FRAMES - 1;
    d.visibility = [](int frame) { return frame >= 5 ? Visibility::dark : Visibility::visible; };
    d.mouse_script = {PointI{100, 100}};
    d.mouse = PointI{100, 100};
    d.event_batches.resize(61);
    d.event_batches[60] = {Event{EventType::mouse_motion}};  // 1 s in: past the grace time
    d.on_drain = [&d, c](int i) {
      if (i == 60) d.mouse = PointI{100 + c.dx, 100};
    };
    clock = testing::FakeClock(0.0);
    const RunSummary summary = run_fullscreen(d, clock, environment, [] {});
    EXPECT_EQ(summary.frames, c.frames) << c.dx << " px";
    const int dark_from = d.index_of("picture_visibility 0 dark");
    ASSERT_GE(dark_from, 0);
    EXPECT_EQ(d.index_of("present", dark_from), -1) << c.dx << " px";
    EXPECT_EQ(d.count("shutdown"), 1);
  }
}

}  // namespace
}  // namespace kaleidra

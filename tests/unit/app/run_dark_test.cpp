// Frames nobody can see: the run goes on stepping them (events, exit rule, particles, camera,
// random draws, frame limiter) but clears and presents nothing, and the first frame seen again
// repaints every display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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

// The report's pacing: a present that comes more than 1.5 frame periods after the one before
// is late, but the frames nobody saw are no interval at all, however long they lasted.
TEST_F(RunDarkTest, PacingCountsStallsButNotTheDarkStretch) {
  display.visibility = DarkStretch{40, 100};
  display.on_drain = [this](int i) {
    if (i == 20 || i == 120) clock.advance(0.030);  // the frame comes 30 ms late
  };
  const RunSummary summary = run_summary();
  EXPECT_EQ(summary.late, 2);
  // Fewer than 100 intervals: the 99th percentile is the longest, the stalled frame's.
  EXPECT_LT(summary.presents, 100);
  EXPECT_NEAR(summary.p99_ms, 1000.0 / 60 + 30.0, 0.011);
}

// A display that can wait on its events: while dark the run sleeps between questions instead
// of waking every frame, and steps the frames that came due meanwhile when it wakes.
class RunDarkRestTest : public RunTest {
 protected:
  static constexpr int SMALL_W = 96;
  static constexpr int SMALL_H = 54;

  // A display of one small screen, dark over [dark_from, dark_to) seconds of the clock, whose
  // run quits at the first frame at or after `quit_at` seconds. With `waits`, it can wait on
  // its events.
  void set_up(testing::FakeDisplay& d, double dark_from, double dark_to, double quit_at, bool waits) {
    d.environment = &environment;
    d.sizes = std::vector<Size>{{SMALL_W, SMALL_H}};
    d.quit_at_drain.reset();
    d.visibility = [this, dark_from, dark_to](int) {
      return clock.time >= dark_from && clock.time < dark_to ? Visibility::dark : Visibility::visible;
    };
    d.on_drain = [this, &d, quit_at](int i) {
      if (clock.time < quit_at) return;
      d.event_batches.resize(static_cast<std::size_t>(i) + 1);
      d.event_batches[static_cast<std::size_t>(i)].push_back(Event{EventType::quit});
    };
    if (waits) d.wait_clock = &clock;
  }

  // An event of `type` comes at `at` seconds: the wait in which it falls ends then, and the
  // next drain hands it out. `before` runs as it comes (a pointer that moves, say).
  static void event_at(testing::FakeDisplay& d, double at, EventType type, std::function<void()> before = {}) {
    auto delivered = std::make_shared<bool>(false);
    d.on_wait = [&d, at, type, before, delivered](double now, double seconds) {
      if (*delivered || at > now + seconds) return seconds;
      *delivered = true;
      if (before) before();
      d.event_batches.resize(static_cast<std::size_t>(d.drain_count) + 1);
      d.event_batches[static_cast<std::size_t>(d.drain_count)].push_back(Event{type});
      return std::max(0.0, at - now);
    };
  }

  // The clock's time at each present of the primary, the start-up's two included.
  static void record_presents(testing::FakeDisplay& d, testing::FakeClock& c, std::vector<double>& times) {
    d.on_call = [&c, &times](const std::string& entry) {
      if (entry == "present 0") times.push_back(c.time);
    };
  }
};

// Stepped in batches after long waits, the dark stretch leaves everything where a run that
// stepped every frame at 60 a second leaves it: the same number of frames, the same picture
// in the last frame, the same generator. The stretch crosses a change of camera (15 s of
// clock time) and of figure (25 s of the run), which follow the clock, not the frame count.
TEST_F(RunDarkRestTest, ABatchedDarkStretchLeavesTheStateOfARunThatSteppedEveryFrame) {
  struct Outcome {
    RunSummary summary;
    Surface last;
    double next_random;
    int drains;
    std::vector<double> waits;
  };
  auto run_with = [this](bool waits, double dark_from) {
    rng().seed(5);
    clock = testing::FakeClock(0.0);
    testing::FakeDisplay d;
    set_up(d, dark_from, 26.5, 27.0, waits);
    Outcome out;
    out.summary = run_fullscreen(d, clock, environment, [] {});
    out.last = d.screen(0).surface;
    out.next_random = rng().random();
    out.drains = d.drain_count;
    out.waits = d.waits;
    return out;
  };
  // Stretches that start at different points of a frame, so that the batches fall differently
  // about the camera's change.
  for (const double dark_from : {1.0, 1.04, 1.09}) {
    const Outcome every = run_with(false, dark_from);
    const Outcome rested = run_with(true, dark_from);

    EXPECT_EQ(rested.summary.frames, every.summary.frames) << dark_from;
    // Between questions 0.2 s apart, the end of the stretch may be noticed up to 12 frames later.
    EXPECT_LE(rested.summary.presents, every.summary.presents) << dark_from;
    EXPECT_GE(rested.summary.presents, every.summary.presents - 12) << dark_from;
    EXPECT_EQ(rested.summary.seconds, every.summary.seconds) << dark_from;
    EXPECT_EQ(rested.next_random, every.next_random) << dark_from;
    int different = 0;
    for (int y = 0; y < SMALL_H; ++y)
      for (int x = 0; x < SMALL_W; ++x) different += rested.last.get_pixel(x, y) != every.last.get_pixel(x, y);
    EXPECT_EQ(different, 0) << dark_from;

    // It did rest: 25.5 s dark woke it about five times a second, not sixty.
    EXPECT_EQ(every.drains, every.summary.frames) << dark_from;
    EXPECT_LT(rested.drains, every.drains - 1300) << dark_from;
    EXPECT_GT(rested.drains, every.drains - 1560) << dark_from;
    ASSERT_FALSE(rested.waits.empty());
    EXPECT_NEAR(*std::max_element(rested.waits.begin(), rested.waits.end()), DARK_VISIBILITY_CHECK_SECONDS, 0.02)
        << dark_from;
  }
}

// An 8-pixel move ends a resting run in the very frame a run that stepped every frame ends in:
// the first frame due after the event, within a frame period of it. 7 pixels do not end it.
TEST_F(RunDarkRestTest, TheMouseEndsARestingRunInTheFrameAfterTheMove) {
  constexpr double MOVE_AT = 2.345;
  struct Case {
    int dx;
    bool ends;
  };
  for (const Case c : {Case{8, true}, Case{-8, true}, Case{7, false}}) {
    clock = testing::FakeClock(0.0);
    testing::FakeDisplay d;
    set_up(d, 0.5, 100.0, 4.0, /*waits=*/true);
    d.mouse_script = {PointI{200, 100}};
    d.mouse = PointI{200, 100};
    event_at(d, MOVE_AT, EventType::mouse_motion, [&d, c] { d.mouse = PointI{200 + c.dx, 100}; });
    std::vector<double> presents;
    record_presents(d, clock, presents);
    const RunSummary summary = run_fullscreen(d, clock, environment, [] {});
    // The loop's last frame was due at (frames - 1) / 60 s; the run's length adds its wait.
    const double exit_frame_at = static_cast<double>(summary.frames - 1) / 60;
    if (c.ends) {
      // Frame k is due at k / 60 s: the move is handled by frame ceil(60 * 2.345) = 141.
      EXPECT_EQ(summary.frames, 142) << c.dx << " px";
      EXPECT_GT(exit_frame_at, MOVE_AT) << c.dx << " px";
      EXPECT_LE(exit_frame_at - MOVE_AT, 1.0 / 60) << c.dx << " px";
      std::printf("exit latency while dark (%+d px): %.1f ms\n", c.dx, 1000 * (exit_frame_at - MOVE_AT));
    } else {
      EXPECT_GT(exit_frame_at, 4.0) << c.dx << " px";  // the quit at 4 s
    }
    // Nothing shown once the run has noticed the dark, the exit frame included.
    EXPECT_EQ(std::count_if(presents.begin(), presents.end(), [](double t) { return t > 0.5 + 0.11; }), 0)
        << c.dx << " px";
  }
}

// The first frame seen again is a whole repaint, one frame after an event that brings the
// display back (the saver's end exposes the windows), and within a quarter of a second when
// the display comes back with no event at all.
TEST_F(RunDarkRestTest, TheDisplayComingBackIsRepaintedWithinAQuarterSecond) {
  constexpr double BACK_AT = 3.01;
  struct Case {
    const char* name;
    std::optional<EventType> event;
    double within;
  };
  for (const Case c : {Case{"exposed", EventType::exposed, 1.0 / 60}, Case{"shown", EventType::other, 1.0 / 60},
                       Case{"no event", std::nullopt, 0.25}}) {
    clock = testing::FakeClock(0.0);
    testing::FakeDisplay d;
    set_up(d, 0.5, BACK_AT, 4.0, /*waits=*/true);
    if (c.event) event_at(d, BACK_AT, *c.event);
    std::vector<double> presents;
    record_presents(d, clock, presents);
    run_fullscreen(d, clock, environment, [] {});
    const auto first_back = std::find_if(presents.begin() + 2, presents.end(), [](double t) { return t >= BACK_AT; });
    ASSERT_NE(first_back, presents.end()) << c.name;
    EXPECT_LE(*first_back - BACK_AT, c.within + 1e-9) << c.name;
    // Nothing shown in the dark, save the frames before the run noticed it.
    EXPECT_LE(std::count_if(presents.begin() + 2, first_back, [](double t) { return t >= 0.5 + 0.25; }), 0) << c.name;
    // The frame back clears the whole screen before it draws.
    const std::vector<std::string> clears = d.entries("clear 0");
    EXPECT_GE(clears.size(), 2u) << c.name;  // the start-up's and the repaint's
    std::printf("repaint latency while dark (%s): %.1f ms\n", c.name, 1000 * (*first_back - BACK_AT));
  }
}

}  // namespace
}  // namespace kaleidra

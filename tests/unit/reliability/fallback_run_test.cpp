// Every platform failure of the full-screen run, one at a time and at every position where it
// can strike, through the fake display, clock and environment. Each must take its fallback,
// end when it should (never hang), give the platform back, and print nothing at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "host/dpi.h"
#include "core/view.h"
#include "tests/support/fake_run.h"
#include "tests/unit/reliability/silent.h"

namespace kaleidra {
namespace {

using ::testing::IsEmpty;
using testing::Output;
using testing::silent;

// Thrown from the fake's drain when a run goes on far longer than any case needs, so a run that
// ignores its exit rule fails the test instead of hanging it.
struct RunDidNotEnd {};
constexpr int DRAIN_LIMIT = 400;

class Fallbacks : public testing::FakeRunTest {
 protected:
  Fallbacks() : FakeRunTest(99, 100.0) {}

  void SetUp() override {
    FakeRunTest::SetUp();
    // Every screen is a few pixels, whatever size it was opened at, so four large displays
    // cost nothing to draw.
    display.backing_size = Size{64, 36};
    display.on_drain = [](int i) {
      if (i > DRAIN_LIMIT) throw RunDidNotEnd{};
    };
  }

  // A quit in drain `index`.
  void quit_at(int index) {
    display.event_batches.resize(static_cast<std::size_t>(index) + 1);
    display.event_batches[static_cast<std::size_t>(index)].push_back(Event{EventType::quit});
  }
  // One motion event in each drain from..to.
  void motion(int from, int to) {
    if (display.event_batches.size() < static_cast<std::size_t>(to) + 1) display.event_batches.resize(static_cast<std::size_t>(to) + 1);
    for (int i = from; i <= to; ++i) display.event_batches[static_cast<std::size_t>(i)].push_back(Event{EventType::mouse_motion});
  }

  // Runs, and checks what every way out of a run must leave behind.
  void run(std::function<void()> dpi = [] {}) {
    bool ended = true;
    const Output o = silent([&] {
      try {
        run_fullscreen(display, clock, environment, dpi);
      } catch (const RunDidNotEnd&) {
        ended = false;
      }
    });
    EXPECT_TRUE(ended) << "the run did not end within " << DRAIN_LIMIT << " frames";
    EXPECT_THAT(o.out, IsEmpty());
    EXPECT_THAT(o.err, IsEmpty());
    EXPECT_TRUE(display.cursor_visible) << "cursor left hidden";
    EXPECT_EQ(display.count("shutdown"), 1);
  }

  // Frames of the loop: each begins by draining the events. (A frame shows only what changed,
  // so presents do not count frames.)
  int frames() { return display.count("drain_events"); }

  // Log entries of the frames (after the first drain) that name screen `handle`.
  int frame_calls_on(const std::string& op, ScreenHandle handle) {
    const int first = display.index_of("drain_events");
    if (first < 0) return 0;
    int n = 0;
    const std::string prefix = op + " " + std::to_string(handle);
    for (std::size_t i = static_cast<std::size_t>(first); i < display.log.size(); ++i) {
      const std::string& e = display.log[i];
      if (e == prefix || e.starts_with(prefix + " ")) ++n;
    }
    return n;
  }
};

TEST_F(Fallbacks, DesktopSizesFailingOrEmptyRunOnTheCurrentModeAlone) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty list" : "query fails");
    display = testing::FakeDisplay();
    SetUp();
    if (empty) {
      display.sizes = std::vector<Size>{};
    } else {
      display.sizes = std::nullopt;
    }
    display.current_mode = Size{1366, 768};
    quit_at(5);
    run();
    ASSERT_EQ(display.screens.size(), 1u);
    EXPECT_EQ(display.screen(0).size, (Size{1366, 768}));
    EXPECT_EQ(WIDTH, 1366);
    EXPECT_EQ(HEIGHT, 768);
    EXPECT_EQ(frames(), 6);
    EXPECT_FALSE(environment.touched(WINDOW_POS_VARIABLE));
  }
}

TEST_F(Fallbacks, NoPlatformNoPrimaryOrNoModeSizeReturnQuietly) {
  const std::vector<std::function<void(testing::FakeDisplay&)>> failures = {
      [](testing::FakeDisplay& d) { d.fail("init"); },
      [](testing::FakeDisplay& d) { d.fail("open_fullscreen", 0); },
      [](testing::FakeDisplay& d) {
        d.sizes = std::nullopt;
        d.fail("current_mode_size");
      },
  };
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE("failure " + std::to_string(i));
    display = testing::FakeDisplay();
    SetUp();
    failures[i](display);
    run();
    EXPECT_EQ(frames(), 0);
    EXPECT_EQ(display.count("drain_events"), 0);
  }
}

// A further display that fails to open, to clear or to present, as the first, second or third
// of three, with the position variable set beforehand or not.
struct FurtherFailure {
  std::string op;
  int display_index;  // 1..3
  std::optional<std::string> saved_pos;
  friend void PrintTo(const FurtherFailure& c, std::ostream* os) {
    *os << c.op << " fails on further display " << c.display_index << ", variable " << c.saved_pos.value_or("(unset)");
  }
};

class FurtherDisplayFailure : public Fallbacks, public ::testing::WithParamInterface<FurtherFailure> {};

TEST_P(FurtherDisplayFailure, StopsThereKeepsTheOpenedOnesAndRestoresTheVariable) {
  const FurtherFailure& c = GetParam();
  display.sizes = std::vector<Size>{{1920, 1080}, {2560, 1440}, {1280, 1024}, {1024, 768}};
  if (c.saved_pos) environment.variables[WINDOW_POS_VARIABLE] = *c.saved_pos;
  // Handles are given in opening order: the primary is 0, further display i is handle i.
  if (c.op == "open_fullscreen") {
    display.fail("open_fullscreen", c.display_index);
  } else {
    display.fail(c.op, 0, c.display_index);
  }
  quit_at(3);
  run();

  const int kept = c.display_index - 1;
  // Only displays up to the failing one were tried.
  EXPECT_EQ(display.count("open_fullscreen"), c.display_index + 1);
  for (int h = 1; h <= kept; ++h) {
    SCOPED_TRACE("kept display " + std::to_string(h));
    // Blanked and shown at start-up, and kept black by the frames.
    EXPECT_EQ(display.screen(h).clears - frame_calls_on("clear", h), 1);
    EXPECT_EQ(display.screen(h).presents - frame_calls_on("present", h), 1);
    EXPECT_GE(frame_calls_on("clear", h), 1);
    EXPECT_GE(frame_calls_on("present", h), 1);
  }
  if (c.op != "open_fullscreen") {
    // The failed one is opened but never used by a frame.
    EXPECT_EQ(frame_calls_on("clear", c.display_index), 0);
    EXPECT_EQ(frame_calls_on("present", c.display_index), 0);
  }
  EXPECT_EQ(environment.peek(WINDOW_POS_VARIABLE), c.saved_pos);
  EXPECT_EQ(frames(), 4);
}

std::vector<FurtherFailure> further_failures() {
  std::vector<FurtherFailure> cases;
  for (const char* op : {"open_fullscreen", "clear", "present"})
    for (int i = 1; i <= 3; ++i)
      for (const std::optional<std::string>& saved : {std::optional<std::string>{}, std::optional<std::string>{"100,200"}})
        cases.push_back({op, i, saved});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, FurtherDisplayFailure, ::testing::ValuesIn(further_failures()),
                         [](const auto& info) {
                           return info.param.op + "_display" + std::to_string(info.param.display_index) +
                                  (info.param.saved_pos ? "_variable_set" : "_variable_unset");
                         });

TEST_F(Fallbacks, MouseUnreadableAtTheStartMeasuresFromTheOrigin) {
  // The clock moves 1/60 s a frame through the limiter: the grace time ends at frame 45.
  display.mouse_script.push_back(std::nullopt);
  display.mouse = PointI{7, 7};
  motion(50, 80);
  quit_at(100);
  run();
  EXPECT_EQ(frames(), 101) << "7 px from the origin must not end the run";

  display = testing::FakeDisplay();
  clock = testing::FakeClock(100.0);
  SetUp();
  display.mouse_script.push_back(std::nullopt);
  display.mouse = PointI{8, 0};
  motion(50, 80);
  quit_at(100);
  run();
  EXPECT_EQ(frames(), 51) << "8 px from the origin ends the run at the first motion after the grace time";
}

TEST_F(Fallbacks, MouseUnreadableDuringTheRunEndsIt) {
  // The start reading works; every later one fails.
  display.mouse_script.push_back(PointI{300, 200});
  display.mouse = std::nullopt;
  motion(10, 20);   // within the grace time: not even read
  motion(60, 60);   // after it: unreadable, the run ends with this frame
  quit_at(200);
  run();
  EXPECT_EQ(frames(), 61);
  EXPECT_EQ(display.count("mouse_position"), 2);
}

TEST_F(Fallbacks, DpiAwarenessMissingIsSkipped) {
  // On this platform there is no awareness to declare; an absent hook is skipped as well.
  for (const std::function<void()>& dpi : {std::function<void()>{}, std::function<void()>{make_dpi_aware}}) {
    display = testing::FakeDisplay();
    SetUp();
    quit_at(2);
    run(dpi);
    EXPECT_EQ(frames(), 3);
  }
}

TEST_F(Fallbacks, PrimaryFailingToClearOrPresentDuringTheRunDoesNotStopIt) {
  display.fail("clear", -1, 0);
  display.fail("present", -1, 0);
  quit_at(30);
  run();
  EXPECT_EQ(display.count("drain_events"), 31);
}

}  // namespace
}  // namespace kaleidra

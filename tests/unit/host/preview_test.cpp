/*
 * Runs the preview mode over a fake host window, display, clock and environment. A test first sets
 * what the fakes will answer, then makes one call, then reads back what they recorded, so state
 * must be in place before run. Handle text that gives no window leads to a short idle on the
 * clock. A usable handle leads through sizing, SDL_WINDOWID, opening, one clear and one present to
 * a wait that lasts until the host window is reported gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "host/preview.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_display.h"
#include "tests/support/fake_environment.h"
#include "tests/unit/host/fake_host_window.h"

namespace kaleidra {
namespace {

using testing::FakeClock;
using testing::FakeDisplay;
using testing::FakeEnvironment;
using testing::FakeHostWindow;

// --- Sizing ---------------------------------------------------------------------------------

struct SizingCase {
  std::optional<bool> answer;  // what the query returns
  ClientRect rect;             // what it fills in when it succeeds
  Size expected;
};

class PreviewSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(PreviewSizing, ClientAreaAtLeastFiftyEachWay) {
  FakeHostWindow host;
  host.rect_answer = GetParam().answer;
  host.client = GetParam().rect;
  // One size query and no is_window call: sizing must not use up any of the host's liveness
  // answers.
  EXPECT_EQ(preview_display_size(host, 42), GetParam().expected);
  EXPECT_EQ(host.log, std::vector<std::string>{"get_client_rect 42"});
}

// Each side is raised to 50 on its own, so 10x300 becomes 50x300 and keeps its height. An inverted
// rectangle gives 0 - 100 = -100 and is raised too. A query that fails ends at the minimum, while
// one that cannot be made has its own default of 200x150. The 640x480 in those two rows must never
// show up in the result.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewSizing,
    ::testing::Values(SizingCase{true, {0, 0, 10, 300}, {50, 300}},    // narrow host
                      SizingCase{true, {0, 0, 152, 112}, {152, 112}},  // the usual preview
                      SizingCase{true, {0, 0, 50, 49}, {50, 50}}, SizingCase{true, {0, 0, 51, 50}, {51, 50}},
                      SizingCase{true, {20, 30, 120, 90}, {100, 60}},  // width is right - left
                      SizingCase{true, {0, 0, 0, 0}, {50, 50}},
                      SizingCase{true, {100, 100, 0, 0}, {50, 50}},      // inverted rectangle
                      SizingCase{false, {0, 0, 640, 480}, {50, 50}},     // failed query: zeros stay
                      SizingCase{std::nullopt, {0, 0, 640, 480}, {200, 150}}));  // no such call

// --- The whole mode over fakes -------------------------------------------------------------------

class PreviewRun : public ::testing::Test {
 protected:
  // The body runs once all members exist, so display can point at environment although that is
  // declared later. Kept frames are what OnlyTheBackgroundIsEverShown reads pixel by pixel.
  PreviewRun() {
    display.environment = &environment;
    display.keep_presented_frames = true;
    // A quit on every drain: events must never end the wait.
    display.quit_at_drain = 0;
  }

  // The default limit is the X11 one whatever platform the test runs on, so the results do not
  // vary by machine.
  void run(const std::optional<std::string>& text, std::uint64_t max_handle = X11_MAX_WINDOW_HANDLE) {
    PreviewSeams seams{host, display, clock, environment, max_handle};
    run_preview(text, seams);
  }

  // The 0.0 matters: with an int 0, accumulate would cut every partial sum to a whole number and
  // quarter-second sleeps would add up to nothing.
  double total_sleep() const { return std::accumulate(clock.sleeps.begin(), clock.sleeps.end(), 0.0); }

  FakeHostWindow host;
  FakeDisplay display;
  // A start far from zero shows that elapsed time is measured: code comparing the bare reading
  // with 5 would stop at once.
  FakeClock clock{1000.0};
  FakeEnvironment environment;
};

// PreviewRun already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PreviewIdle : public PreviewRun, public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(PreviewIdle, SleepsFiveSecondsInQuartersAndTouchesNothing) {
  run(GetParam());
  ASSERT_FALSE(clock.sleeps.empty());
  for (double s : clock.sleeps) EXPECT_DOUBLE_EQ(s, 0.25);
  // The loop stops at the first reading 5 s or more after the start: twenty quarter seconds.
  EXPECT_EQ(clock.sleeps.size(), 20u);
  // A quarter is exact in binary, so twenty of them make exactly 5.0 and the bound needs no
  // tolerance.
  EXPECT_GE(total_sleep(), 5.0);
  EXPECT_LT(total_sleep(), 5.25);
  EXPECT_TRUE(display.log.empty());
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(environment.touched("SDL_WINDOWID"));
}

// The last value is 2^32, one past the X11 limit; HandleWidthFollowsThePlatform opens a window for
// the same text under the wider limit.
INSTANTIATE_TEST_SUITE_P(NoUsableHandle, PreviewIdle,
                         ::testing::Values(std::nullopt, std::string(""), std::string("0"), std::string("-5"),
                                           std::string("abc"), std::string("12:34"),
                                           std::string("123456789012345678901234567890"),
                                           std::string("4294967296")));

TEST_F(PreviewRun, IdleEndsOnTheClockNotOnTheSleepCount) {
  // Sleeps that overrun (a busy machine) shorten the idle: it is five seconds, not 20 sleeps.
  clock.advance_per_read = 1.0;
  // Every clock reading now costs a second on top of the sleeps, so five seconds are used up well
  // before twenty sleeps.
  run(std::nullopt);
  EXPECT_GE(clock.time - 1000.0, 5.0);
  EXPECT_LT(clock.sleeps.size(), 20u);
}

TEST_F(PreviewRun, PaintsTheHostsWindowOnceAndWaitsUntilItIsGone) {
  host.client = ClientRect{0, 0, 10, 300};
  host.alive_checks = 4;
  run("0042");

  // The host is checked before each drain: four true answers give four drains, and the fifth check
  // goes straight to shutdown. The leading zeros of "0042" are gone from both the window id and
  // the variable.
  const std::vector<std::string> expected{
      "init",         "open_windowed 50x300 windowid=42", "clear 0 (8, 12, 24)", "present 0",
      "drain_events", "drain_events",                     "drain_events",        "drain_events",
      "shutdown"};
  EXPECT_EQ(display.log, expected);
  EXPECT_EQ(host.checks, 5);  // four true, then the false that ends it
  EXPECT_EQ(host.log.front(), "get_client_rect 42");
  EXPECT_EQ(environment.values_set("SDL_WINDOWID"), std::vector<std::string>{"42"});
}

TEST_F(PreviewRun, WindowIdIsSetFromTheNumberBeforeTheDisplayStarts) {
  std::optional<std::string> at_init;
  // Looking at the variable only after the run could not tell whether it was set in time, so it is
  // captured during init. If init never came, at_init would stay empty and the comparison would
  // fail.
  display.on_call = [&](const std::string& entry) {
    if (entry == "init") at_init = environment.peek("SDL_WINDOWID");
  };
  host.alive_checks = 0;
  run(" +000987 ");
  EXPECT_EQ(at_init, std::optional<std::string>("987"));
}

TEST_F(PreviewRun, OnlyTheBackgroundIsEverShown) {
  host.alive_checks = 30;
  // One batch for each of the 30 rounds, so an exposure arrives on every pass of the wait.
  display.event_batches.assign(30, {Event{EventType::exposed}, Event{EventType::key_down},
                                    Event{EventType::mouse_motion}});
  run("7");
  ASSERT_EQ(display.screens.size(), 1u);
  const auto& frames = display.screen(0).presented;
  // Without this the pixel loops below would pass on an empty list.
  ASSERT_FALSE(frames.empty());
  for (const Surface& frame : frames) {
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) ASSERT_EQ(frame.get_pixel(x, y), Rgba(BACKGROUND)) << x << "," << y;
    }
  }
  EXPECT_EQ(display.count("clear"), 1);  // painted once, never redrawn
}

TEST_F(PreviewRun, ExposureShowsThePaintedScreenAgainWithoutDrawing) {
  host.alive_checks = 3;
  // Two exposures in one batch call for a single present, which makes two with the first painting.
  display.event_batches = {{}, {Event{EventType::exposed}, Event{EventType::exposed}}, {}};
  run("7");
  EXPECT_EQ(display.count("clear"), 1);
  EXPECT_EQ(display.count("present"), 2);
  // Finds the second drain by searching from just past the first. The present must be the very
  // next entry, before another round begins.
  const int second = display.index_of("drain_events", display.index_of("drain_events") + 1);
  EXPECT_EQ(display.index_of("present", second), second + 1);
}

TEST_F(PreviewRun, EventsNeverEndTheWait) {
  host.alive_checks = 12;
  display.event_batches.assign(12, {Event{EventType::quit}, Event{EventType::key_down}});
  run("7");
  EXPECT_EQ(display.count("drain_events"), 12);
}

TEST_F(PreviewRun, ChecksThirtyTimesASecond) {
  host.alive_checks = 90;
  run("7");
  // One sleep for each true answer; the check that finds the window gone adds none. 90 sleeps of
  // 1/30 s make 3 s, compared with a tolerance because 1/30 is not exact in binary.
  ASSERT_EQ(clock.sleeps.size(), 90u);
  for (double s : clock.sleeps) EXPECT_NEAR(s, 1.0 / 30, 1e-9);
  EXPECT_NEAR(total_sleep(), 3.0, 1e-6);
}

TEST_F(PreviewRun, WindowGoneBeforeTheFirstCheckIsPaintedOnceAndEndsAtOnce) {
  // The failed query does not stop the run: it paints at the minimum size, and only the check
  // after that ends it, before any drain or sleep.
  host.rect_answer = false;  // the query fails on a window that no longer exists
  host.alive_checks = 0;
  run("31337");
  const std::vector<std::string> expected{"init", "open_windowed 50x50 windowid=31337", "clear 0 (8, 12, 24)",
                                          "present 0", "shutdown"};
  EXPECT_EQ(display.log, expected);
  EXPECT_EQ(host.checks, 1);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(PreviewRun, NoWayToAskTheSizeGivesTwoHundredByOneFifty) {
  host.rect_answer = std::nullopt;
  host.alive_checks = 0;
  run("7");
  // Index 1 is the entry right after init. The fake's own 152x112 rectangle must not be used here.
  EXPECT_EQ(display.index_of("open_windowed 200x150"), 1);
}

struct FailureCase {
  const char* op;
  std::vector<std::string> expected_log;
};

class PreviewFailure : public PreviewRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PreviewFailure, EndsSilentlyAndStillShutsDown) {
  display.fail(GetParam().op);
  run("7");
  EXPECT_EQ(display.log, GetParam().expected_log);
  // The host would answer true INT_MAX times here, so a wait started by mistake would hardly end.
  EXPECT_EQ(host.checks, 0);  // the wait never starts
  EXPECT_TRUE(clock.sleeps.empty());
}

// Each log is the normal sequence cut off at the failing step, with shutdown added, even when init
// itself failed.
INSTANTIATE_TEST_SUITE_P(
    Steps, PreviewFailure,
    ::testing::Values(FailureCase{"init", {"init -> fail", "shutdown"}},
                      FailureCase{"open_windowed", {"init", "open_windowed 152x112 windowid=7 -> fail", "shutdown"}},
                      FailureCase{"clear",
                                  {"init", "open_windowed 152x112 windowid=7", "clear 0 (8, 12, 24) -> fail", "shutdown"}},
                      FailureCase{"present",
                                  {"init", "open_windowed 152x112 windowid=7", "clear 0 (8, 12, 24)",
                                   "present 0 -> fail", "shutdown"}}));

// The id must also arrive whole: 2^32 cut to 32 bits would be window 0.
TEST_F(PreviewRun, HandleWidthFollowsThePlatform) {
  host.alive_checks = 0;
  run("4294967296", WIN32_MAX_WINDOW_HANDLE);
  EXPECT_EQ(display.index_of("open_windowed 152x112 windowid=4294967296"), 1);
}

}  // namespace
}  // namespace kaleidra

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run.h"
#include "app/scene.h"
#include "core/color.h"
#include "run_fixture.h"

namespace kaleidra {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* POS = "SDL_VIDEO_WINDOW_POS";

TEST_F(RunTest, StartUpFrameAndShutDownInOrder) {
  display.quit_at_drain = 0;  // one frame
  run();
  EXPECT_THAT(display.log, ElementsAre("dpi", "init", "desktop_sizes", "open_fullscreen 160x90 vsync pos=unset",
                                       "set_caption 0 Kaleidra Screensaver",
                                       // start-up: the background shown twice
                                       "clear 0 (8, 12, 24)", "present 0", "clear 0 (8, 12, 24)", "present 0",
                                       "cursor hidden", "mouse_position",
                                       // the one frame
                                       "drain_events", "picture_visibility 0 unknown", "clear 0 (8, 12, 24)",
                                       "present 0",
                                       // shut-down
                                       "cursor shown", "shutdown"));
  EXPECT_EQ(display.screen(0).caption, "Kaleidra Screensaver");
  EXPECT_TRUE(display.screen(0).fullscreen);
  EXPECT_TRUE(display.screen(0).vsync);
  EXPECT_TRUE(display.cursor_visible);
  EXPECT_FALSE(display.initialised);
  // One display: the position variable is neither read nor changed.
  EXPECT_FALSE(environment.touched(POS));
}

TEST_F(RunTest, ViewMetricsAreFixedAfterTheDisplaysOpenAndBeforeTheFirstClear) {
  display.sizes = std::vector<Size>{{160, 90}, {64, 48}};
  display.quit_at_drain = 0;
  std::vector<std::string> seen;
  display.on_call = [&](const std::string& entry) {
    seen.push_back(entry + " W=" + std::to_string(WIDTH) + " H=" + std::to_string(HEIGHT));
  };
  run();
  EXPECT_THAT(seen, ::testing::Contains("present 1 W=0 H=0"));
  EXPECT_THAT(seen, ::testing::Contains("clear 0 (8, 12, 24) W=160 H=90"));
  const auto first_bg_clear = std::find_if(seen.begin(), seen.end(), [](const std::string& s) { return s.starts_with("clear 0"); });
  ASSERT_NE(first_bg_clear, seen.end());
  EXPECT_EQ(*first_bg_clear, "clear 0 (8, 12, 24) W=160 H=90");
  EXPECT_EQ(WIDTH, 160);
  EXPECT_EQ(HEIGHT, 90);
}

TEST_F(RunTest, ScaleFollowsThePrimaryHeight) {
  struct Case {
    Size size;
    double scale;
  };
  for (const Case c : {Case{{800, 600}, 0.5}, Case{{1280, 720}, 0.5}, Case{{1920, 1080}, 0.75}, Case{{2560, 1440}, 1.0},
                       Case{{3840, 2160}, 1.5}}) {
    SCOPED_TRACE(::testing::PrintToString(c.size));
    reset_view_metrics();
    testing::FakeDisplay fake;
    fake.sizes = std::vector<Size>{c.size};
    fake.backing_size = Size{8, 8};
    fake.quit_at_drain = 0;
    testing::FakeClock fake_clock;
    run_fullscreen(fake, fake_clock, environment, {});
    EXPECT_EQ(WIDTH, c.size.width);
    EXPECT_EQ(HEIGHT, c.size.height);
    EXPECT_DOUBLE_EQ(SCALE, c.scale);
  }
}

// The first frame the run shows is the scene built right after the metrics were fixed, drawn
// with the elapsed time read after the frame's events: the same picture an off-screen scene of
// the same seed gives at that time. At 26 s the particles fly their second figure and the
// camera has moved on to its second preset, so a time read at the wrong moment shows.
TEST_F(RunTest, FirstFrameIsTheSceneAtTheElapsedTime) {
  struct Case {
    double start;
    double frame;
  };
  for (const Case c : {Case{0.0, 0.0}, Case{10.0, 36.0}}) {
    SCOPED_TRACE(c.frame - c.start);
    reset_view_metrics();
    display = testing::FakeDisplay();
    display.environment = &environment;
    display.quit_at_drain = 0;
    display.keep_presented_frames = true;
    display.on_drain = [&](int) { clock.time = c.frame; };
    clock = testing::FakeClock(c.start);
    rng().seed(77);
    run();
    ASSERT_EQ(display.screen(0).presented.size(), 3u);
    const Surface& shown = display.screen(0).presented[2];

    reset_view_metrics();
    set_view_metrics(160, 90);
    rng().seed(77);
    testing::FakeClock reference_clock(c.start);
    Scene scene(reference_clock);
    reference_clock.time = c.frame;
    Surface expected(160, 90, false);
    scene.render_frame(expected, c.frame - c.start);

    int different = 0;
    int drawn = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 160; ++x) {
        if (!(shown.get_pixel(x, y) == expected.get_pixel(x, y))) ++different;
        if (!(shown.get_pixel(x, y) == Rgba(BACKGROUND))) ++drawn;
      }
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(drawn, 0) << "the frame shows nothing but the background";
    // The start-up presents show the background alone.
    EXPECT_EQ(display.screen(0).presented[0].get_pixel(80, 45), Rgba(BACKGROUND));
  }
}

TEST_F(RunTest, LoopWaitsOnASixtyFramesPerSecondLimiter) {
  display.quit_at_drain = 9;
  run();
  EXPECT_EQ(frames_presented(), 10);
  ASSERT_EQ(clock.sleeps.size(), 10u);
  for (double s : clock.sleeps) EXPECT_NEAR(s, 1.0 / 60, 1e-9);
}

struct FurtherCase {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

TEST_F(RunTest, FurtherDisplaysOpenSideBySideAndTheVariableIsPutBack) {
  for (const FurtherCase& c : {FurtherCase{std::nullopt, std::nullopt}, FurtherCase{"", std::nullopt},
                              FurtherCase{"100,200", "100,200"}}) {
    SCOPED_TRACE(c.before.value_or("(unset)"));
    reset_view_metrics();
    testing::FakeEnvironment env;
    if (c.before) env.variables[POS] = *c.before;
    testing::FakeDisplay fake;
    fake.environment = &env;
    fake.sizes = std::vector<Size>{{1920, 1080}, {2560, 1440}, {1280, 1024}};
    fake.backing_size = Size{16, 9};
    fake.quit_at_drain = 1;
    testing::FakeClock fake_clock;
    run_fullscreen(fake, fake_clock, env, {});

    const std::string primary_pos = c.before ? *c.before : "unset";
    EXPECT_THAT(fake.entries("open_fullscreen"),
                ElementsAre("open_fullscreen 1920x1080 vsync pos=" + primary_pos, "open_fullscreen 2560x1440 novsync pos=1920,0",
                            "open_fullscreen 1280x1024 novsync pos=4480,0"));
    EXPECT_EQ(env.peek(POS), c.after);
    EXPECT_EQ(env.log.front(), std::string("get ") + POS);
    // Each further display is blanked and shown once as it opens and again in the first frame;
    // a black screen that nothing changes is not painted again.
    for (int handle : {1, 2}) {
      EXPECT_EQ(fake.count("clear " + std::to_string(handle) + " (0, 0, 0)"), 1 + 1);
      EXPECT_EQ(fake.screen(handle).presents, 1 + 1);
      EXPECT_EQ(fake.screen(handle).surface.get_pixel(3, 3), Rgba(0, 0, 0));
      EXPECT_FALSE(fake.screen(handle).vsync);
    }
    EXPECT_EQ(WIDTH, 1920);
    EXPECT_EQ(HEIGHT, 1080);
  }
}

TEST_F(RunTest, FurtherDisplaysGoWhereThePlatformSaysTheyStand) {
  display.sizes = std::vector<Size>{{1920, 1080}, {2560, 1440}, {1280, 1024}, {800, 600}};
  // The second stands above and to the left of the primary; the third's place is unknown; the
  // fourth is below the primary.
  display.bounds = {Rect{0, 0, 1920, 1080}, Rect{-2560, -1440, 2560, 1440}, std::nullopt, Rect{0, 1080, 800, 600}};
  display.backing_size = Size{16, 9};
  display.quit_at_drain = 0;
  environment.variables[POS] = "100,200";
  run();
  EXPECT_THAT(display.entries("open_fullscreen"),
              ElementsAre("open_fullscreen 1920x1080 vsync pos=100,200", "open_fullscreen 2560x1440 novsync pos=-2560,-1440",
                          "open_fullscreen 1280x1024 novsync pos=4480,0", "open_fullscreen 800x600 novsync pos=0,1080"));
  EXPECT_EQ(environment.values_set(POS), (std::vector<std::string>{"-2560,-1440", "4480,0", "0,1080", "100,200"}));
}

TEST_F(RunTest, AFurtherDisplayThatFailsStopsTheRestAndKeepsThoseOpen) {
  struct Case {
    const char* op;  // the step of the second further display (handle 2) that fails
    int expected_clears_of_2;
    int expected_presents_of_2;
  };
  for (const Case c : {Case{"open_fullscreen", 0, 0}, Case{"clear", 1, 0}, Case{"present", 1, 1}}) {
    SCOPED_TRACE(c.op);
    reset_view_metrics();
    testing::FakeEnvironment env;
    testing::FakeDisplay fake;
    fake.environment = &env;
    fake.sizes = std::vector<Size>{{160, 90}, {40, 30}, {50, 30}, {60, 30}};
    fake.quit_at_drain = 2;
    if (std::string(c.op) == "open_fullscreen") {
      fake.fail("open_fullscreen", 2);  // 0 is the primary
    } else {
      fake.fail(c.op, 0, 2);
    }
    testing::FakeClock fake_clock;
    run_fullscreen(fake, fake_clock, env, {});

    // The fourth display is never tried.
    EXPECT_EQ(fake.count("open_fullscreen"), 3);
    EXPECT_EQ(env.values_set(POS), (std::vector<std::string>{"160,0", "200,0"}));
    EXPECT_EQ(env.peek(POS), std::nullopt);
    // The first further display is used (shown at opening and in the first frame); the failed
    // one never again.
    EXPECT_EQ(fake.screen(1).presents, 1 + 1);
    EXPECT_EQ(fake.count("clear 2"), c.expected_clears_of_2);
    EXPECT_EQ(fake.count("present 2"), c.expected_presents_of_2);
    EXPECT_EQ(fake.screen(0).presents, 2 + 3);
  }
}

TEST_F(RunTest, FirstFurtherDisplayFailingLeavesThePrimaryAlone) {
  display.sizes = std::vector<Size>{{160, 90}, {40, 30}};
  display.fail("open_fullscreen", 1);
  environment.variables[POS] = "5,5";
  display.quit_at_drain = 0;
  run();
  EXPECT_EQ(environment.peek(POS), "5,5");
  EXPECT_EQ(display.screens.size(), 1u);
  EXPECT_EQ(frames_presented(), 1);
}

TEST_F(RunTest, FrameClearsAndPresentsPrimaryFirstThenEachFurtherDisplay) {
  display.sizes = std::vector<Size>{{160, 90}, {40, 30}, {50, 30}};
  display.quit_at_drain = 0;
  run();
  const int frame = display.index_of("drain_events");
  ASSERT_GE(frame, 0);
  const std::vector<std::string> tail(display.log.begin() + frame, display.log.end());
  EXPECT_THAT(tail, ElementsAre("drain_events", "picture_visibility 0 unknown", "clear 0 (8, 12, 24)", "clear 1 (0, 0, 0)",
                                "clear 2 (0, 0, 0)", "present 0", "present 1", "present 2", "cursor shown", "shutdown"));
}

TEST_F(RunTest, DesktopSizesFailingOrEmptyFallBackToTheCurrentMode) {
  for (const bool query_fails : {true, false}) {
    SCOPED_TRACE(query_fails ? "query fails" : "empty list");
    reset_view_metrics();
    testing::FakeDisplay fake;
    if (query_fails) {
      fake.fail("desktop_sizes");
    } else {
      fake.sizes = std::vector<Size>{};
    }
    fake.current_mode = Size{200, 100};
    fake.quit_at_drain = 0;
    testing::FakeClock fake_clock;
    run_fullscreen(fake, fake_clock, environment, {});
    EXPECT_THAT(fake.entries("open_fullscreen"), ElementsAre("open_fullscreen 200x100 vsync pos=unset"));
    EXPECT_EQ(fake.count("current_mode_size"), 1);
    EXPECT_EQ(WIDTH, 200);
    EXPECT_EQ(HEIGHT, 100);
    EXPECT_EQ(fake.screen(0).presents, 3);
  }
}

// Without the platform, a primary display or any display size there is nothing to show: the run
// gives back what it took and returns, without touching the cursor or the view metrics.
TEST_F(RunTest, NoPlatformOrNoPrimaryReturnsQuietly) {
  struct Case {
    const char* name;
    std::vector<std::string> fails;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"init", {"init"}, {"init -> fail", "shutdown"}},
      {"sizes and mode",
       {"desktop_sizes", "current_mode_size"},
       {"init", "desktop_sizes -> fail", "current_mode_size -> fail", "shutdown"}},
      {"primary open", {"open_fullscreen"}, {"init", "desktop_sizes", "open_fullscreen 160x90 vsync pos=unset -> fail", "shutdown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_view_metrics();
    testing::FakeDisplay fake;
    for (const auto& op : c.fails) fake.fail(op);
    testing::FakeClock fake_clock;
    bool dpi_called = false;
    run_fullscreen(fake, fake_clock, environment, [&] { dpi_called = true; });
    EXPECT_TRUE(dpi_called);
    EXPECT_THAT(fake.log, ElementsAreArray(c.log));
    EXPECT_EQ(WIDTH, 0);
    EXPECT_EQ(SCALE, 1.0);
    EXPECT_TRUE(fake.cursor_visible);
  }
}

TEST_F(RunTest, PrimaryWithoutPixelsCountsAsNotOpened) {
  display.fail("surface", 0, 0);
  run();
  EXPECT_THAT(display.log, ElementsAre("dpi", "init", "desktop_sizes", "open_fullscreen 160x90 vsync pos=unset", "shutdown"));
}

// Pixels that can't be reached in one frame leave that frame cleared but undrawn; the run goes on.
TEST_F(RunTest, FrameWithoutPixelsIsShownClearedAndTheRunGoesOn) {
  display.fail("surface", 1, 0);  // call 0 is the check at opening, call 1 the first frame
  display.keep_presented_frames = true;
  display.quit_at_drain = 1;
  run();
  ASSERT_EQ(display.screen(0).presented.size(), 4u);
  auto is_background = [](const Surface& s) {
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x)
        if (!(s.get_pixel(x, y) == Rgba(BACKGROUND))) return false;
    return true;
  };
  EXPECT_TRUE(is_background(display.screen(0).presented[2]));
  EXPECT_FALSE(is_background(display.screen(0).presented[3]));
}

}  // namespace
}  // namespace kaleidra

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/color.h"
#include "run_fixture.h"

namespace kaleidra {
namespace {

using E = EventType;

// One frame of a scripted run: the clock when its events are drained, the events, and where the
// pointer is (nullopt: it cannot be read).
struct Frame {
  double time;
  std::vector<E> events;
  std::optional<PointI> mouse;
};

struct ExitCase {
  const char* name;
  std::optional<PointI> start_mouse;
  std::vector<Frame> frames;
  // Frames drawn and presented; frames.size() + 1 means the script never ended the run (the
  // fake's quit one frame later did).
  int frames_drawn;
};

class ExitRuleTest : public RunTest {
 protected:
  void play(const ExitCase& c) {
    display.mouse_script = {c.start_mouse};
    display.quit_at_drain = static_cast<int>(c.frames.size());
    display.on_drain = [&](int i) {
      if (static_cast<std::size_t>(i) >= c.frames.size()) return;
      const Frame& f = c.frames[static_cast<std::size_t>(i)];
      clock.time = f.time;
      display.mouse = f.mouse;
      std::vector<Event> batch;
      for (E type : f.events) batch.push_back(Event{type});
      if (display.event_batches.size() <= static_cast<std::size_t>(i)) display.event_batches.resize(static_cast<std::size_t>(i) + 1);
      display.event_batches[static_cast<std::size_t>(i)] = batch;
    };
    run();
  }
};

constexpr PointI START{100, 100};
PointI at(int dx, int dy) { return {START.x + dx, START.y + dy}; }

TEST_F(ExitRuleTest, MouseQuitAndKeyCases) {
  const std::vector<ExitCase> cases = {
      {"7 px on both axes goes on", START, {{0.8, {E::mouse_motion}, at(7, -7)}, {1.0, {E::mouse_motion}, at(-7, 7)}}, 3},
      {"8 px on x at exactly the grace time ends", START, {{0.5, {}, START}, {0.75, {E::mouse_motion}, at(8, 0)}}, 2},
      {"8 px on y ends", START, {{1.0, {E::mouse_motion}, at(0, -8)}}, 1},
      {"large motion within the grace time does not end", START, {{0.1, {E::mouse_motion}, at(300, 300)}, {0.7499, {E::mouse_motion}, at(300, 300)}}, 3},
      {"the first motion after the grace time ends it if still away",
       START,
       {{0.2, {E::mouse_motion}, at(20, 0)}, {0.76, {}, at(20, 0)}, {0.8, {E::mouse_motion}, at(20, 0)}, {0.9, {}, at(20, 0)}},
       3},
      {"a pointer brought back within 7 px does not end it",
       START,
       {{0.2, {E::mouse_motion}, at(20, 0)}, {0.8, {E::mouse_motion}, at(7, 7)}},
       3},
      {"distance is measured from the start, not from the previous event",
       START,
       {{0.8, {E::mouse_motion}, at(2, 0)}, {0.81, {E::mouse_motion}, at(4, 0)}, {0.82, {E::mouse_motion}, at(6, 0)},
        {0.83, {E::mouse_motion}, at(7, 0)}, {0.84, {E::mouse_motion}, at(8, 0)}, {0.85, {}, at(8, 0)}},
       5},
      {"a pointer away without a motion event does not end it", START, {{0.8, {}, at(50, 50)}, {1.5, {E::other}, at(50, 50)}}, 3},
      {"keys never end it", START, {{0.0, {E::key_down}, START}, {0.9, {E::key_down, E::key_down}, START}, {30.0, {E::key_down}, START}}, 4},
      {"other and expose events never end it", START, {{0.9, {E::other, E::exposed}, START}}, 2},
      {"a close request ends it at once", START, {{0.0, {E::quit}, START}, {0.1, {}, START}}, 1},
      {"a close request within the grace time", START, {{0.1, {}, START}, {0.3, {E::key_down, E::quit}, START}}, 2},
      {"a close request long after", START, {{0.1, {}, START}, {90.0, {E::quit}, START}, {90.1, {}, START}}, 2},
      {"unreadable start: (0, 0) is the reference, 7 px goes on", std::nullopt, {{0.8, {E::mouse_motion}, PointI{7, 7}}}, 2},
      {"unreadable start: (0, 0) is the reference, 8 px ends", std::nullopt, {{0.8, {E::mouse_motion}, PointI{8, 3}}, {0.9, {}, PointI{8, 3}}}, 1},
      {"unreadable start: a pointer far from the origin ends", std::nullopt, {{0.8, {E::mouse_motion}, START}}, 1},
      {"unreadable during the run ends it", START, {{0.8, {E::mouse_motion}, std::nullopt}, {0.9, {}, START}}, 1},
      {"unreadable within the grace time is never asked", START, {{0.5, {E::mouse_motion}, std::nullopt}, {0.6, {}, START}}, 3},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_view_metrics();
    display = testing::FakeDisplay();
    display.environment = &environment;
    clock = testing::FakeClock(0.0);
    play(c);
    EXPECT_EQ(display.drain_count, c.frames_drawn);
    // Every frame begun is drawn and presented in full, the last one too.
    EXPECT_EQ(frames_presented(), c.frames_drawn);
    EXPECT_EQ(display.log.back(), "shutdown");
  }
}

TEST_F(ExitRuleTest, MotionWithinTheGraceTimeNeverReadsThePointer) {
  play({"", START, {{0.1, {E::mouse_motion, E::mouse_motion}, at(50, 0)}, {0.74, {E::mouse_motion}, at(50, 0)}}, 3});
  EXPECT_EQ(display.count("mouse_position"), 1);  // the start position only
}

TEST_F(ExitRuleTest, EveryEventOfTheBatchIsHandledAfterTheRunEnded) {
  play({"", START, {{0.9, {E::quit, E::mouse_motion, E::mouse_motion}, START}}, 1});
  EXPECT_EQ(display.count("mouse_position"), 1 + 2);
}

TEST_F(ExitRuleTest, TheClockIsReadAgainForEveryMotionEventOfABatch) {
  // Two motion events drained together, either side of the end of the grace time: the second
  // one is handled after it and ends the run, which a single reading per batch would miss.
  display.mouse_script = {START};
  display.mouse = at(9, 0);
  display.quit_at_drain = 3;
  display.on_drain = [&](int i) {
    if (i != 0) return;
    clock.time = 0.7;
    clock.scripted_readings = {0.74, 0.76};
    display.event_batches = {{Event{E::mouse_motion}, Event{E::mouse_motion}}};
  };
  run();
  EXPECT_EQ(display.drain_count, 1);
  EXPECT_EQ(display.count("mouse_position"), 1 + 1);  // the start, then the second event only
}

TEST_F(ExitRuleTest, GraceTimeCountsFromTheStartOfTheRun) {
  // The clock stands at 50 s when the run begins.
  clock.time = 50.0;
  play({"", START, {{50.7, {E::mouse_motion}, at(9, 0)}, {50.75, {E::mouse_motion}, at(9, 0)}, {50.8, {}, START}}, 2});
  EXPECT_EQ(display.drain_count, 2);
}

// The frame in which the exit is decided is still drawn and presented.
TEST_F(ExitRuleTest, ExitFrameIsDrawnAndPresentedEverywhere) {
  display.sizes = std::vector<Size>{{160, 90}, {32, 16}};
  display.keep_presented_frames = true;
  // Frames a limiter period apart, so the limiter has to sleep in each of them.
  play({"", START, {{0.9, {}, START}, {0.9 + 1.0 / 60, {E::mouse_motion}, at(0, 8)}}, 2});
  ASSERT_EQ(display.drain_count, 2);
  const testing::FakeScreen& primary = display.screen(0);
  ASSERT_EQ(primary.presented.size(), 2u + 2u);
  const Surface& last = primary.presented.back();
  int drawn = 0;
  for (int y = 0; y < last.height(); ++y)
    for (int x = 0; x < last.width(); ++x)
      if (!(last.get_pixel(x, y) == Rgba(BACKGROUND))) ++drawn;
  EXPECT_GT(drawn, 0);
  // The further display shows black from the first frame on; nothing changes it after that.
  EXPECT_EQ(display.screen(1).presents, 1 + 1);
  EXPECT_EQ(clock.sleeps.size(), 2u);  // the frame limiter is waited on in the last frame too
  // The cursor comes back and the platform goes down after the last present.
  const int last_present = static_cast<int>(display.log.size()) - 3;
  EXPECT_EQ(display.log[static_cast<std::size_t>(last_present)], "present 0");
  EXPECT_EQ(display.log[static_cast<std::size_t>(last_present) + 1], "cursor shown");
}

}  // namespace
}  // namespace kaleidra

// Every failure the preview can meet, through the fake host window, display, clock and
// environment: it takes its fallback, ends, shuts the display down whenever it got as far as
// naming the host's window, and prints nothing at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/preview.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_display.h"
#include "tests/support/fake_environment.h"
#include "tests/unit/reliability/silent.h"

namespace kaleidra {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::Output;
using testing::silent;

// Stands in for the host's window, with the client-rectangle answer and the number of successful
// liveness checks set per case. By default the window goes away by itself, so a preview that
// watches it has a reason to end.
class FakeHost final : public HostWindow {
 public:
  std::optional<bool> get_client_rect(std::uint64_t, ClientRect& rect) override {
    // Both failure answers, no value and false, leave the caller's rect unwritten, so the preview
    // can't pick up the size in client by accident.
    if (!answer) return std::nullopt;
    if (*answer) rect = client;
    return answer;
  }
  // The count goes up before the comparison: with alive_checks at 3, calls one to three say yes
  // and the fourth says no; with 0 the first already says no.
  bool is_window(std::uint64_t) override { return ++checks <= alive_checks; }

  std::optional<bool> answer = true;
  // Cases whose query succeeds expect a window of 152 x 112, so a change here must be made in
  // their opened sizes too.
  ClientRect client{0, 0, 152, 112};
  int alive_checks = 3;
  int checks = 0;
};

struct PreviewCase {
  std::string name;
  std::function<void(FakeHost&, testing::FakeDisplay&)> setup;
  std::optional<Size> opened;  // the windowed display's size, when one opens
  // Counts attempts, not successes: a failing present still gives 1, while a failing clear gives 0
  // because the preview must stop before presenting.
  int presents;                // of the preview's screen
  friend void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }
};

class PreviewFallback : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewFallback, TakesItsFallbackShutsDownAndSaysNothing) {
  const PreviewCase& c = GetParam();
  FakeHost host;
  testing::FakeDisplay display;
  testing::FakeClock clock(10.0);
  testing::FakeEnvironment environment;
  display.environment = &environment;
  c.setup(host, display);
  PreviewSeams seams{host, display, clock, environment};
  const Output o = silent([&] { run_preview(std::string("4242"), seams); });
  EXPECT_THAT(o.out, IsEmpty());
  EXPECT_THAT(o.err, IsEmpty());
  // Holds for the case where init fails as well, so the variable must be set whether or not the
  // display starts.
  EXPECT_EQ(environment.peek("SDL_WINDOWID"), std::optional<std::string>("4242"));
  EXPECT_EQ(display.count("shutdown"), 1) << "the display is shut down in every case";
  const std::vector<std::string> opens = display.entries("open_windowed");
  if (c.opened) {
    // An open that fails is logged too, which is why display_cannot_open still names a size.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_THAT(opens[0], HasSubstr(std::to_string(c.opened->width) + "x" + std::to_string(c.opened->height)));
  } else {
    // Without an expected size an attempt to open is tolerated, but not a second one.
    EXPECT_LE(opens.size(), 1u);
  }
  EXPECT_EQ(display.count("present"), c.presents);
  // Nothing but the background ever reaches the preview.
  for (const std::string& clear : display.entries("clear")) EXPECT_THAT(clear, HasSubstr("(8, 12, 24)"));
  // Fake seconds, counted from the clock's start at 10.0.
  EXPECT_LT(clock.time - 10.0, 1.0) << "the preview went on waiting";
}

// The two query failures have different fallbacks: no answer gives 200 x 150, an answer of false
// gives 50 x 50. The case name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryFailure, PreviewFallback,
    ::testing::Values(
        PreviewCase{"client_query_cannot_be_made", [](FakeHost& h, testing::FakeDisplay&) { h.answer = std::nullopt; },
                    Size{200, 150}, 1},
        PreviewCase{"client_query_fails", [](FakeHost& h, testing::FakeDisplay&) { h.answer = false; }, Size{50, 50}, 1},
        PreviewCase{"host_gone_before_the_first_check", [](FakeHost& h, testing::FakeDisplay&) { h.alive_checks = 0; },
                    Size{152, 112}, 1},
        PreviewCase{"display_init_fails", [](FakeHost&, testing::FakeDisplay& d) { d.fail("init"); }, std::nullopt, 0},
        PreviewCase{"display_cannot_open", [](FakeHost&, testing::FakeDisplay& d) { d.fail("open_windowed"); },
                    Size{152, 112}, 0},
        PreviewCase{"display_cannot_be_painted", [](FakeHost&, testing::FakeDisplay& d) { d.fail("clear"); },
                    Size{152, 112}, 0},
        PreviewCase{"display_cannot_be_shown", [](FakeHost&, testing::FakeDisplay& d) { d.fail("present"); },
                    Size{152, 112}, 1}),
    [](const auto& info) { return info.param.name; });

// The texts are a missing handle, an empty one, zero, a negative, a non-number and a number too
// large for 64 bits. Each must count as no handle.
TEST(PreviewWithoutHandle, IdlesFiveSecondsTouchingNoDisplayAndSaysNothing) {
  for (const std::optional<std::string>& text :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"0"},
        std::optional<std::string>{"-5"}, std::optional<std::string>{"abc"},
        std::optional<std::string>{"99999999999999999999999"}}) {
    SCOPED_TRACE(text.value_or("(none)"));
    FakeHost host;
    testing::FakeDisplay display;
    testing::FakeClock clock(10.0);
    testing::FakeEnvironment environment;
    PreviewSeams seams{host, display, clock, environment};
    const Output o = silent([&] { run_preview(text, seams); });
    EXPECT_THAT(o.out, IsEmpty());
    EXPECT_THAT(o.err, IsEmpty());
    // An empty log rules out even the shutdown that the cases with a handle require.
    EXPECT_THAT(display.log, IsEmpty());
    EXPECT_FALSE(environment.touched("SDL_WINDOWID"));
    EXPECT_GE(clock.time - 10.0, 5.0);
    // The idle may overshoot by one short wait: starting at 10.0 it must end between 15.0 and
    // 15.25, with 1e-9 for rounding.
    EXPECT_LT(clock.time - 10.0, 5.25 + 1e-9);
  }
}

}  // namespace
}  // namespace kaleidra

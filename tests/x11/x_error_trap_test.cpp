// The display layer's X error trap on a real X server (tests/integration/test_x_error_trap.sh
// gives it its own Xvfb): a failing request is counted instead of ending the process, a trap
// inside another leaves the outer one's count whole, and the handler before it comes back.
// GoogleTest before Xlib, whose macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "gfx/sdl/sdl_native.h"
#include "gfx/sdl/x11/x11_error_trap.h"

namespace kaleidra {
namespace {

// No window has this id: the server gives out ids from the client's own range, and this one's
// client part is never handed out first.
constexpr Window NO_SUCH_WINDOW = 0x3fffff;

int errors_seen_by_test_handler = 0;
int count_in_test(::Display* /*display*/, XErrorEvent* /*event*/) {
  ++errors_seen_by_test_handler;
  return 0;
}

class XErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = XOpenDisplay(nullptr);
    if (connection == nullptr) GTEST_SKIP() << "no X server";
    // Xlib's default handler ends the process; a test that goes wrong must fail, not vanish.
    errors_seen_by_test_handler = 0;
    XSetErrorHandler(count_in_test);
  }
  void TearDown() override {
    if (connection != nullptr) XCloseDisplay(connection);
  }

  // A request the server refuses with BadWindow.
  void fail_a_request() { XSelectInput(connection, NO_SUCH_WINDOW, VisibilityChangeMask); }

  ::Display* connection = nullptr;
};

TEST_F(XErrorTrapTest, CountsAFailedRequestOnceTheServerHasAnswered) {
  XErrorTrap trap;
  EXPECT_FALSE(caught(trap, connection));
  fail_a_request();
  EXPECT_TRUE(caught(trap, connection));
  EXPECT_EQ(errors_seen_by_test_handler, 0) << "the trap's handler was not the one in place";
}

TEST_F(XErrorTrapTest, ARequestThatSucceedsIsNoError) {
  XErrorTrap trap;
  XSelectInput(connection, DefaultRootWindow(connection), PropertyChangeMask);
  EXPECT_FALSE(caught(trap, connection));
}

TEST_F(XErrorTrapTest, ErrorsBeforeTheTrapDoNotCount) {
  fail_a_request();
  XSync(connection, False);
  EXPECT_EQ(errors_seen_by_test_handler, 1);
  XErrorTrap trap;
  EXPECT_FALSE(caught(trap, connection));
}

TEST_F(XErrorTrapTest, ATrapInsideAnotherLeavesTheOuterCountWhole) {
  XErrorTrap outer;
  fail_a_request();
  XSync(connection, False);
  {
    // A trap that sees no error of its own, set after the outer one caught one.
    XErrorTrap quiet;
    EXPECT_FALSE(caught(quiet, connection)) << "an error from before the trap counted";
  }
  EXPECT_TRUE(caught(outer, connection)) << "the inner trap lost the outer one's error";
  {
    XErrorTrap inner;
    fail_a_request();
    EXPECT_TRUE(caught(inner, connection));
  }
  EXPECT_TRUE(caught(outer, connection));
  XErrorTrap later;
  EXPECT_FALSE(caught(later, connection));
  EXPECT_EQ(errors_seen_by_test_handler, 0);
}

TEST_F(XErrorTrapTest, TheHandlerBeforeComesBackWhenTheTrapGoes) {
  { XErrorTrap trap; }
  fail_a_request();
  XSync(connection, False);
  EXPECT_EQ(errors_seen_by_test_handler, 1);
}

TEST_F(XErrorTrapTest, WithoutAWindowItTellsWhatHasArrived) {
  XErrorTrap trap;
  fail_a_request();
  XSync(connection, False);
  EXPECT_TRUE(trap.caught(nullptr));
}

}  // namespace
}  // namespace kaleidra

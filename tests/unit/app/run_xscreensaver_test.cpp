// The full-screen run inside the window xscreensaver hands over (XSCREENSAVER_WINDOW): drawn
// into that window at its size, no window or display of its own, ended by SIGTERM or by the
// window going away.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/view.h"
#include "host/xscreensaver.h"
#include "tests/support/fake_run.h"

namespace kaleidra {
namespace {

// The host's window: there for `alive_checks` checks, then gone.
class FakeXScreensaverWindow final : public XScreensaverWindow {
 public:
  std::optional<Size> size(std::uint64_t handle) override {
    log.push_back("size " + std::to_string(handle));
    return handle == existing ? window_size : std::nullopt;
  }
  std::optional<std::uint64_t> drawable(std::uint64_t handle, Size s) override {
    log.push_back("drawable " + std::to_string(handle) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
    return child;
  }
  bool exists(std::uint64_t handle) override {
    ++checks;
    return handle == existing && checks <= alive_checks;
  }

  std::uint64_t existing = 0x400008;
  std::optional<Size> window_size = Size{64, 48};
  std::optional<std::uint64_t> child = 0x600001;
  int alive_checks = 1000000;
  int checks = 0;
  std::vector<std::string> log;
};

// The platform display with the one thing FakeDisplay lacks: adopting a native window. It opens
// one of the fake's screens in its place and records the id.
class AdoptingDisplay final : public ForwardingDisplay {
 public:
  explicit AdoptingDisplay(testing::FakeDisplay& fake, Size window) : ForwardingDisplay(fake), fake_(fake), window_(window) {}
  ScreenHandle open_in_window(std::uint64_t native) override {
    adopted.push_back(native);
    return fail_adopt ? -1 : fake_.open_windowed(window_);
  }

  std::vector<std::uint64_t> adopted;
  bool fail_adopt = false;

 private:
  testing::FakeDisplay& fake_;
  Size window_;
};

class XScreensaverRunTest : public testing::FakeRunTest {
 protected:
  XScreensaverRunTest() : FakeRunTest(7) {
    // A desktop unlike the host's window, with a second display, so taking either would show.
    display.sizes = std::vector<Size>{{160, 90}, {200, 100}};
    display.current_mode = Size{160, 90};
  }

  std::function<std::unique_ptr<XScreensaverWindow>()> factory() {
    return [this] {
      ++windows_made;
      auto w = std::make_unique<FakeXScreensaverWindow>(window);
      made = w.get();
      return w;
    };
  }

  void run(Display& d) { run_fullscreen(d, clock, environment, {}); }

  AdoptingDisplay adopting{display, Size{64, 48}};
  FakeXScreensaverWindow window;  // the template each made window copies
  FakeXScreensaverWindow* made = nullptr;
  int windows_made = 0;
};

TEST_F(XScreensaverRunTest, WithoutTheVariableOrWithAValueThatIsNoIdTheRunIsThePlainOne) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "junk", "0x", "0", " 0x400008"}) {
    environment.variables.clear();
    if (value != nullptr) environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = value;
    XScreensaverSession session(adopting, environment, factory());
    EXPECT_EQ(session.display(), nullptr) << (value ? value : "(unset)");
  }
  // A value that is no id never reaches the window system.
  EXPECT_EQ(windows_made, 0);
}

TEST_F(XScreensaverRunTest, AnIdThatNamesNoWindowIsIgnored) {
  environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = "0x400009";
  XScreensaverSession session(adopting, environment, factory());
  EXPECT_EQ(session.display(), nullptr);
  ASSERT_EQ(windows_made, 1);
}

TEST_F(XScreensaverRunTest, TheRunDrawsIntoTheHostsWindowAtItsSizeAndLeavesCursorCaptionAndEnvironmentAlone) {
  environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = "4194312";  // decimal 0x400008
  window.alive_checks = 5;
  XScreensaverSession session(adopting, environment, factory());
  ASSERT_NE(session.display(), nullptr);
  environment.log.clear();
  run(*session.display());

  // The view metrics are the window's, not the desktop's.
  EXPECT_EQ(WIDTH, 64);
  EXPECT_EQ(HEIGHT, 48);
  // Drawn into the window made inside the host's, at the host's size; no window of its own and
  // no further display, although the desktop has two.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->log.back(), "drawable 4194312 64x48");
  EXPECT_EQ(adopting.adopted, std::vector<std::uint64_t>{0x600001});
  EXPECT_EQ(display.count("open_fullscreen"), 0);
  EXPECT_EQ(display.count("open_windowed"), 1);
  EXPECT_EQ(display.screens.size(), 1u);
  EXPECT_EQ(display.count("desktop_sizes"), 0);
  EXPECT_EQ(display.count("cursor"), 0);
  EXPECT_EQ(display.count("set_caption"), 0);
  EXPECT_TRUE(environment.log.empty()) << environment.log.front();
  // Frames were drawn (the two start-up presents aside), one per check while the window lived,
  // and the frame in which it went is still completed.
  EXPECT_EQ(display.screen(0).presents - 2, 6);
  const Surface& picture = display.screen(0).surface;
  int not_background = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.get_pixel(x, y) != Rgba(BACKGROUND.r, BACKGROUND.g, BACKGROUND.b, 255)) ++not_background;
  EXPECT_GT(not_background, 0) << "the scene was not drawn into the window";
  EXPECT_EQ(display.log.back(), "shutdown");
}

TEST_F(XScreensaverRunTest, SigtermEndsTheRunAtTheEndOfTheFrame) {
  environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = "0x400008";
  XScreensaverSession session(adopting, environment, factory());
  ASSERT_NE(session.display(), nullptr);
  // The signal arrives in the middle of the third frame's drain; the third frame is still drawn.
  display.on_drain = [](int i) {
    if (i == 2) std::raise(SIGTERM);
  };
  run(*session.display());
  EXPECT_EQ(display.drain_count, 3);
  EXPECT_EQ(display.screen(0).presents - 2, 3);
  EXPECT_EQ(display.log.back(), "shutdown");
}

TEST_F(XScreensaverRunTest, TheSignalHandlerLastsAsLongAsTheSession) {
  void (*before)(int) = std::signal(SIGTERM, SIG_IGN);
  {
    environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = "0x400008";
    XScreensaverSession session(adopting, environment, factory());
    ASSERT_NE(session.display(), nullptr);
    EXPECT_FALSE(TerminationSignal::requested());
    std::raise(SIGTERM);
    EXPECT_TRUE(TerminationSignal::requested());
  }
  // Put back as it was: ignored here, so this raise is harmless.
  std::raise(SIGTERM);
  EXPECT_FALSE(TerminationSignal::requested());
  EXPECT_EQ(std::signal(SIGTERM, before), SIG_IGN);
}

TEST_F(XScreensaverRunTest, AHostWindowThatCannotBeDrawnIntoEndsTheRunQuietly) {
  environment.variables[XSCREENSAVER_WINDOW_VARIABLE] = "0x400008";
  window.child = std::nullopt;  // gone between the size query and the display's opening
  XScreensaverSession session(adopting, environment, factory());
  ASSERT_NE(session.display(), nullptr);
  run(*session.display());
  EXPECT_TRUE(adopting.adopted.empty());
  EXPECT_EQ(display.drain_count, 0);
  EXPECT_EQ(display.log.back(), "shutdown");
}

}  // namespace
}  // namespace kaleidra

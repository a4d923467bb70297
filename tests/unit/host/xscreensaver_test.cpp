// Hosting under xscreensaver: which values of XSCREENSAVER_WINDOW count as a window, and how the
// full-screen run behaves inside the window the host hands over.
#include "host/xscreensaver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/view.h"
#include "tests/support/fake_run.h"

namespace kaleidra {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::uint64_t> want;
};

TEST(ParseXScreensaverWindow, AcceptsHexAndDecimalIdsAndNothingElse) {
  const ParseCase cases[] = {
      {"0x400008", 0x400008},          // as xscreensaver writes it
      {"0X1f", 0x1f},                  // either case of prefix and digits
      {"0xAbC", 0xabc},
      {"4194312", 4194312},            // decimal
      {"00012", 12},                   // leading zeros are still decimal, not octal
      {"0x0000000000000010", 0x10},    // leading zeros do not count against the width
      {"0xFFFFFFFF", 0xFFFFFFFFu},     // the largest X resource id
      {"4294967295", 0xFFFFFFFFu},
      {"0x100000000", std::nullopt},   // would be truncated to window 0
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},  // would wrap a 64-bit value
      {"0", std::nullopt},             // None, no window
      {"0x0", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"x10", std::nullopt},
      {" 0x10", std::nullopt},
      {"0x10 ", std::nullopt},
      {"0x10\n", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {"0x-5", std::nullopt},
      {"12abc", std::nullopt},
      {"0x1g", std::nullopt},
      {"1e3", std::nullopt},
      {"0b101", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_xscreensaver_window(c.text), c.want) << "text '" << c.text << "'";
  }
}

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

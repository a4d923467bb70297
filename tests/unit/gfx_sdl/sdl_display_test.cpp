// The SDL display layer on SDL's dummy video driver: no window system needed, but SDL's real
// window, surface and event machinery. Under a real X server the integration tests cover the
// rest (full-screen placement on several displays, MIT-SHM presents, the pointer, close
// requests). On this driver a full-screen window is SDL's full-screen-desktop window, which SDL
// sizes to the display itself, so the placement and size cases here use windowed displays.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/sdl/sdl_display.h"

namespace kaleidra {
namespace {

void set_env(const char* name, const char* value) { process_environment().set(name, value); }
void unset_env(const char* name) { process_environment().unset(name); }

class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env("SDL_VIDEODRIVER", "dummy");
    unset_env("SDL_VIDEO_WINDOW_POS");
    unset_env("SDL_WINDOWID");
    display = make_headless_sdl_display();
    ASSERT_TRUE(display->init()) << SDL_GetError();
  }
  void TearDown() override {
    display->shutdown();
    unset_env("SDL_VIDEO_WINDOW_POS");
    unset_env("SDL_WINDOWID");
    unset_env("SDL_VIDEODRIVER");
  }

  // The SDL window behind a handle: handles count up from 0 in opening order, SDL's window ids
  // from 1 in creation order.
  static SDL_Window* sdl_window(int nth) { return SDL_GetWindowFromID(static_cast<Uint32>(nth + 1)); }

  std::unique_ptr<Display> display;
};

TEST_F(SdlDisplayTest, ReportsTheDisplaysAndTheirModes) {
  const auto sizes = display->desktop_sizes();
  ASSERT_TRUE(sizes.has_value());
  ASSERT_EQ(sizes->size(), 1u);
  EXPECT_EQ((*sizes)[0], (Size{1024, 768}));  // the dummy driver's one display
  EXPECT_EQ(display->current_mode_size(), (Size{1024, 768}));
  EXPECT_EQ(display->desktop_bounds(0), (Rect{0, 0, 1024, 768}));
  EXPECT_EQ(display->desktop_bounds(1), std::nullopt);
}

TEST_F(SdlDisplayTest, FullScreenWindowHasTheRequestedSizeAndAnOpaqueScreen) {
  const ScreenHandle h = display->open_fullscreen(Size{1024, 768}, true);
  ASSERT_GE(h, 0);
  Surface* s = display->surface(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width(), 1024);
  EXPECT_EQ(s->height(), 768);
  EXPECT_FALSE(s->has_alpha());

  ASSERT_TRUE(display->clear(h, Rgb{8, 12, 24}));
  EXPECT_EQ(s->get_pixel(0, 0), (Rgba{8, 12, 24, 255}));
  EXPECT_EQ(s->get_pixel(1023, 767), (Rgba{8, 12, 24, 255}));
  // The screen is SDL's own window surface, not a copy.
  SDL_Surface* window_surface = SDL_GetWindowSurface(sdl_window(h));
  ASSERT_NE(window_surface, nullptr);
  const auto* first = static_cast<const Uint32*>(window_surface->pixels);
  EXPECT_EQ(first[0] & 0xFFFFFFu, 0x080C18u);

  EXPECT_TRUE(display->present(h));
  const std::vector<Rect> parts = {{0, 0, 10, 10}, {-20, 700, 100, 200}, {5000, 0, 1, 1}};
  EXPECT_TRUE(display->present(h, parts));
}

TEST_F(SdlDisplayTest, CaptionIsTheWindowTitle) {
  const ScreenHandle h = display->open_fullscreen(Size{1024, 768}, true);
  ASSERT_GE(h, 0);
  display->set_caption(h, "Kaleidra Screensaver");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_window(h)), "Kaleidra Screensaver");
}

TEST_F(SdlDisplayTest, UnknownHandlesAreRefused) {
  EXPECT_EQ(display->surface(-1), nullptr);
  EXPECT_EQ(display->surface(0), nullptr);
  EXPECT_FALSE(display->clear(3, Rgb{0, 0, 0}));
  EXPECT_FALSE(display->present(-1));
  display->set_caption(7, "nothing");  // no crash, nothing to name
  EXPECT_EQ(display->open_fullscreen(Size{0, 600}, false), -1);
  EXPECT_EQ(display->open_windowed(Size{640, -1}), -1);
}

TEST_F(SdlDisplayTest, WindowPositionVariablePlacesTheWindow) {
  struct Case {
    const char* value;  // nullptr: unset
    int x;
    int y;
  };
  // Malformed text is no position: the window is centred, (1024 - 640) / 2, (768 - 480) / 2.
  const Case cases[] = {
      {"1920,0", 1920, 0}, {"100,200", 100, 200}, {"-50,7", -50, 7}, {nullptr, 192, 144}, {"100,200x", 192, 144},
      {"", 192, 144}};
  int nth = 0;
  for (const Case& c : cases) {
    if (c.value != nullptr) {
      set_env("SDL_VIDEO_WINDOW_POS", c.value);
    } else {
      unset_env("SDL_VIDEO_WINDOW_POS");
    }
    const ScreenHandle h = display->open_windowed(Size{640, 480});
    ASSERT_EQ(h, nth);
    int x = -1;
    int y = -1;
    SDL_GetWindowPosition(sdl_window(nth), &x, &y);
    EXPECT_EQ(x, c.x) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(y, c.y) << (c.value ? c.value : "(unset)");
    ++nth;
  }
}

TEST_F(SdlDisplayTest, WindowedDisplayHonoursThePositionAndIgnoresAMalformedWindowId) {
  set_env("SDL_VIDEO_WINDOW_POS", "30,40");
  set_env("SDL_WINDOWID", "not-a-window");
  const ScreenHandle h = display->open_windowed(Size{200, 150});
  ASSERT_GE(h, 0);
  int x = -1;
  int y = -1;
  SDL_GetWindowPosition(sdl_window(h), &x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  ASSERT_NE(display->surface(h), nullptr);
  EXPECT_EQ(display->surface(h)->width(), 200);
  EXPECT_EQ(display->surface(h)->height(), 150);
}

TEST_F(SdlDisplayTest, ANativeWindowThatCannotBeAdoptedIsAFailure) {
  // The dummy driver has no native windows; a well-formed id must not quietly open a new window.
  set_env("SDL_WINDOWID", "12345");
  EXPECT_EQ(display->open_windowed(Size{200, 150}), -1);
}

TEST_F(SdlDisplayTest, EventsArriveTypedAndInOrder) {
  const ScreenHandle h = display->open_fullscreen(Size{640, 480}, true);
  ASSERT_GE(h, 0);
  std::vector<Event> ignored;
  display->drain_events(ignored);  // whatever opening the window queued

  const Uint32 id = SDL_GetWindowID(sdl_window(h));
  auto window_event = [id](Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = which;
    return e;
  };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_Event key_up{};
  key_up.type = SDL_KEYUP;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  SDL_Event quit{};
  quit.type = SDL_QUIT;

  std::vector<SDL_Event> pushed = {motion, key, key_up, window_event(SDL_WINDOWEVENT_EXPOSED),
                                   window_event(SDL_WINDOWEVENT_CLOSE), window_event(SDL_WINDOWEVENT_FOCUS_GAINED),
                                   quit, motion};
  for (SDL_Event& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

  std::vector<Event> events;
  display->drain_events(events);
  std::vector<EventType> types;
  for (const Event& e : events) types.push_back(e.type);
  const std::vector<EventType> expected = {EventType::mouse_motion, EventType::key_down, EventType::other,
                                           EventType::exposed,      EventType::quit,     EventType::other,
                                           EventType::quit,         EventType::mouse_motion};
  EXPECT_EQ(types, expected);

  // Drained means drained.
  events.clear();
  display->drain_events(events);
  EXPECT_TRUE(events.empty());
}

TEST_F(SdlDisplayTest, ScreenFollowsASizeChangeAtTheSameAddress) {
  const ScreenHandle h = display->open_windowed(Size{640, 480});
  ASSERT_GE(h, 0);
  Surface* before = display->surface(h);
  ASSERT_NE(before, nullptr);

  SDL_SetWindowSize(sdl_window(h), 320, 200);
  std::vector<Event> events;
  display->drain_events(events);

  // Callers keep the pointer for the whole run: it must now show the new window surface.
  EXPECT_EQ(display->surface(h), before);
  EXPECT_EQ(before->width(), 320);
  EXPECT_EQ(before->height(), 200);
  SDL_Surface* window_surface = SDL_GetWindowSurface(sdl_window(h));
  ASSERT_NE(window_surface, nullptr);
  EXPECT_EQ(static_cast<void*>(before->data()), window_surface->pixels);
  ASSERT_TRUE(display->clear(h, Rgb{1, 2, 3}));
  EXPECT_TRUE(display->present(h));
}

TEST_F(SdlDisplayTest, SeveralWindowsAreIndependent) {
  const ScreenHandle a = display->open_fullscreen(Size{1024, 768}, true);
  set_env("SDL_VIDEO_WINDOW_POS", "300,0");
  const ScreenHandle b = display->open_windowed(Size{100, 50});
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  ASSERT_TRUE(display->clear(a, Rgb{8, 12, 24}));
  ASSERT_TRUE(display->clear(b, Rgb{0, 0, 0}));
  EXPECT_EQ(display->surface(a)->get_pixel(5, 5), (Rgba{8, 12, 24, 255}));
  EXPECT_EQ(display->surface(b)->get_pixel(5, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(display->surface(b)->width(), 100);
  EXPECT_TRUE(display->present(a));
  EXPECT_TRUE(display->present(b));
}

TEST_F(SdlDisplayTest, AClosedScreenIsGoneAndItsHandleIsNotReused) {
  const ScreenHandle a = display->open_fullscreen(Size{320, 240}, true);
  const ScreenHandle b = display->open_windowed(Size{100, 50});
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  display->close_screen(a);
  EXPECT_EQ(sdl_window(a), nullptr);
  EXPECT_EQ(display->surface(a), nullptr);
  EXPECT_FALSE(display->present(a));
  // The other one is untouched, and the next one gets a new handle.
  ASSERT_TRUE(display->clear(b, Rgb{1, 2, 3}));
  EXPECT_TRUE(display->present(b));
  EXPECT_EQ(display->open_windowed(Size{60, 40}), 2);
  display->close_screen(a);  // twice, and an unknown handle: nothing happens
  display->close_screen(7);
  EXPECT_TRUE(display->present(b));
}

TEST_F(SdlDisplayTest, ShutdownReleasesEverythingAndCanBeRepeated) {
  ASSERT_GE(display->open_fullscreen(Size{320, 240}, true), 0);
  display->set_cursor_visible(false);
  display->shutdown();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(display->surface(0), nullptr);
  EXPECT_EQ(display->desktop_sizes(), std::nullopt);
  EXPECT_EQ(display->mouse_position(), std::nullopt);
  display->shutdown();
  // And up again, as a second run in the same process would.
  ASSERT_TRUE(display->init());
  EXPECT_EQ(display->open_fullscreen(Size{320, 240}, true), 0);
}

TEST_F(SdlDisplayTest, MousePositionIsReadable) {
  ASSERT_GE(display->open_fullscreen(Size{320, 240}, true), 0);
  EXPECT_TRUE(display->mouse_position().has_value());
}

// The program's own display layer refuses SDL's drivers that show nobody anything: a run there
// would go on unseen with no input that could end it.
TEST(SdlDisplayDriverTest, TheProgramsDisplayDoesNotStartOnAHeadlessDriver) {
  for (const char* driver : {"dummy", "offscreen"}) {
    set_env("SDL_VIDEODRIVER", driver);
    const std::unique_ptr<Display> display = make_sdl_display();
    EXPECT_FALSE(display->init()) << driver;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << driver;
    EXPECT_EQ(display->open_fullscreen(Size{320, 240}, true), -1) << driver;
    display->shutdown();
    // The same driver serves the layer's own tests.
    const std::unique_ptr<Display> headless = make_headless_sdl_display();
    EXPECT_TRUE(headless->init()) << driver;
    headless->shutdown();
  }
  unset_env("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace kaleidra

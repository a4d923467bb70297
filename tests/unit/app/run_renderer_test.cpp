// The run's renderer on fakes: a fake GL platform whose answers each test sets, and a GL drawer
// that records what it was asked to draw and fails where the test says. Whatever goes wrong
// with GL, at start or in the middle, the run goes on in software with a full repaint and ends
// normally.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_renderer.h"
#include "app/run.h"
#include "app/scene.h"
#include "core/color.h"
#include "run_fixture.h"

namespace kaleidra {
namespace {

using ::testing::ElementsAre;

// What the fake drawer was asked, and where it fails.
struct DrawerScript {
  bool create_fails = false;
  int failing_draw = -1;  // this scene draw (0-based) reports a GL error
  int failing_background = -1;
  int made = 0;
  int backgrounds = 0;
  int draws = 0;
  std::vector<Size> sizes;
  std::vector<Size> drawables;
  // The first particle's trail length at each draw: it grows by one with each step.
  std::vector<std::size_t> trail_lengths;
  bool destroyed_before_context = false;
};

class ScriptedDrawer final : public GlSceneDrawer {
 public:
  ScriptedDrawer(DrawerScript& script, testing::FakeDisplay& display) : script_(script), display_(display) {}
  ~ScriptedDrawer() override {
    // Its GL objects must go while the context lives.
    script_.destroyed_before_context = display_.screen(0).gl_context_alive;
  }
  bool draw_background(Rgb color, Size size, Size drawable) override {
    EXPECT_EQ(color, BACKGROUND);
    script_.sizes.push_back(size);
    script_.drawables.push_back(drawable);
    return script_.backgrounds++ != script_.failing_background;
  }
  bool draw(const Scene& scene, Size size, Size drawable) override {
    script_.sizes.push_back(size);
    script_.drawables.push_back(drawable);
    script_.trail_lengths.push_back(scene.magic_particles.front().trail_positions.size());
    return script_.draws++ != script_.failing_draw;
  }

 private:
  DrawerScript& script_;
  testing::FakeDisplay& display_;
};

int count_different(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.get_pixel(x, y) != b.get_pixel(x, y) ? 1 : 0;
  return n;
}

class RunRendererTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    display.gl = testing::FakeGl{};
    display.quit_at_drain = FRAMES - 1;
  }

  RendererOptions options(RendererRequest request = RendererRequest::automatic) {
    RendererOptions o;
    o.request = request;
    o.make_gl_drawer = [this](GlProcLoader load) -> std::unique_ptr<GlSceneDrawer> {
      EXPECT_NE(load, nullptr);
      if (drawer.create_fails) return nullptr;
      ++drawer.made;
      return std::make_unique<ScriptedDrawer>(drawer, display);
    };
    return o;
  }

  RunSummary run_with(const RendererOptions& o) {
    return run_fullscreen(display, clock, environment, [this] { display.log.push_back("dpi"); }, o);
  }

  // Pixels of the primary's software screen that are not the background.
  int drawn_pixels() {
    const Surface& s = display.screen(0).surface;
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) n += s.get_pixel(x, y) != Rgba(BACKGROUND) ? 1 : 0;
    return n;
  }

  static constexpr int FRAMES = 12;
  DrawerScript drawer;
};

TEST_F(RunRendererTest, AHardwareContextDrawsEveryFrameWithGl) {
  display.sizes = std::vector<Size>{{160, 90}, {64, 48}};
  const RunSummary summary = run_with(options());
  EXPECT_EQ(summary.renderer, RendererKind::gl);
  EXPECT_EQ(summary.frames, FRAMES);
  EXPECT_EQ(display.count("open_fullscreen_gl 160x90 vsync"), 1);
  EXPECT_EQ(display.count("open_fullscreen 160x90"), 0);
  EXPECT_THAT(display.entries("create_gl_context"), ElementsAre("create_gl_context 0 3.3 core"));
  // The primary's vsync request, although this platform can't honour it.
  EXPECT_THAT(display.entries("gl swap_interval"), ElementsAre("gl swap_interval 1 -> fail"));
  EXPECT_EQ(drawer.made, 1);
  EXPECT_EQ(drawer.backgrounds, 2);
  EXPECT_EQ(drawer.draws, FRAMES);
  EXPECT_EQ(display.gl_swaps, 2 + FRAMES);
  for (const Size& s : drawer.sizes) EXPECT_EQ(s, (Size{160, 90}));
  // The scene advanced by a frame before each draw: the trails grew one entry a frame.
  ASSERT_EQ(drawer.trail_lengths.size(), static_cast<std::size_t>(FRAMES));
  for (int i = 1; i < FRAMES; ++i) EXPECT_EQ(drawer.trail_lengths[i], drawer.trail_lengths[i - 1] + 1) << i;
  // Nothing of the software path touched the primary; the further display is black, shown at
  // its opening and once more in the first frame, as in software.
  EXPECT_EQ(display.count("clear 0"), 0);
  EXPECT_EQ(display.count("present 0"), 0);
  EXPECT_EQ(display.screen(0).surface_requests_under_gl, 0);
  EXPECT_EQ(display.count("clear 1 (0, 0, 0)"), 2);
  EXPECT_EQ(display.screen(1).presents, 2);
  EXPECT_FALSE(display.screen(1).gl_window);
  // The drawer went before its context, and both before the platform.
  EXPECT_TRUE(drawer.destroyed_before_context);
  EXPECT_LT(display.index_of("gl destroyed"), display.index_of("shutdown"));
  EXPECT_TRUE(display.cursor_visible);
}

// While nobody can see the picture the GL renderer is not asked for a frame and nothing is
// swapped, but the scene still steps every frame: the first draw after the stretch finds the
// trails grown by one entry for every frame, shown or not.
// The view metrics stay the start's, the framebuffer is the window's as it is now: the renderer
// puts the one at the top left of the other.
TEST_F(RunRendererTest, AWindowResizedFromOutsideKeepsTheScreenSizeAndGivesTheNewFramebuffer) {
  display.sizes = std::vector<Size>{{160, 90}};
  display.gl->resized_from_swap = 5;
  display.gl->resized_to = Size{200, 60};
  const RunSummary summary = run_with(options());
  EXPECT_EQ(summary.renderer, RendererKind::gl);
  ASSERT_EQ(drawer.drawables.size(), std::size_t{2 + FRAMES});
  for (std::size_t k = 0; k < drawer.drawables.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(drawer.sizes[k], (Size{160, 90}));
    // Each draw follows the swaps before it: the two backgrounds' and the frames'.
    EXPECT_EQ(drawer.drawables[k], k < 5 ? (Size{160, 90}) : (Size{200, 60}));
  }
}

TEST_F(RunRendererTest, DarkFramesDrawAndSwapNothingWithGlAndTheSceneKeepsStepping) {
  constexpr int frames = 40;
  display.quit_at_drain = frames - 1;
  display.visibility = [](int frame) { return frame >= 10 && frame < 25 ? Visibility::dark : Visibility::visible; };
  const RunSummary summary = run_with(options());
  EXPECT_EQ(summary.renderer, RendererKind::gl);
  EXPECT_EQ(summary.frames, frames);
  const long long dark_frames = summary.frames - summary.presents;
  // Asked every tenth of a second (six frames here): dark from the first question in the
  // stretch to the first one after it.
  EXPECT_GE(dark_frames, 15 - 6);
  EXPECT_LE(dark_frames, 15 + 6);
  EXPECT_EQ(drawer.draws, summary.presents);
  EXPECT_EQ(display.gl_swaps, 2 + summary.presents);
  ASSERT_EQ(drawer.trail_lengths.size(), static_cast<std::size_t>(summary.presents));
  int jumps = 0;
  for (std::size_t i = 1; i < drawer.trail_lengths.size(); ++i) {
    const std::size_t grew = drawer.trail_lengths[i] - drawer.trail_lengths[i - 1];
    if (grew == 1) continue;
    ++jumps;
    EXPECT_EQ(grew, static_cast<std::size_t>(dark_frames + 1)) << i;
  }
  EXPECT_EQ(jumps, 1);
}

TEST_F(RunRendererTest, ACoreProfileRefusedLeavesTheCompatibilityContext) {
  display.gl->core_profile = false;
  EXPECT_EQ(run_with(options()).renderer, RendererKind::gl);
  EXPECT_THAT(display.entries("create_gl_context"),
              ElementsAre("create_gl_context 0 3.3 core -> fail", "create_gl_context 0 2.1 compat"));
}

// Every way GL can fail to start: the run draws in software on the window it opened, from the
// first frame, with the context gone before the first software pixel is asked for.
TEST_F(RunRendererTest, EveryStartUpFailureGoesOnInSoftware) {
  struct Case {
    const char* name;
    std::optional<testing::FakeGl> gl;
    RendererRequest request;
    bool drawer_fails;
    int failing_background;
    bool gl_window;     // the primary's window is the one opened for GL
    bool context_made;  // a context was made and destroyed again
  };
  testing::FakeGl no_window;
  no_window.window_opens = false;
  testing::FakeGl no_context;
  no_context.context_opens = false;
  testing::FakeGl too_old;
  too_old.version = "1.4.0 - Build 7.14.10.4926";
  testing::FakeGl es;
  es.version = "OpenGL ES 3.2 Mesa 22.3.6";
  testing::FakeGl llvmpipe;
  llvmpipe.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  testing::FakeGl gdi;
  gdi.renderer = "GDI Generic";
  gdi.version = "1.1.0";
  testing::FakeGl basic;
  basic.renderer = "Microsoft Basic Render Driver";
  const testing::FakeGl gpu;
  for (const Case& c : {
           Case{"no GL on the platform", std::nullopt, RendererRequest::automatic, false, -1, false, false},
           Case{"the GL window does not open", no_window, RendererRequest::automatic, false, -1, false, false},
           Case{"no context", no_context, RendererRequest::automatic, false, -1, true, false},
           Case{"no context, gl forced", no_context, RendererRequest::gl, false, -1, true, false},
           Case{"a version too old", too_old, RendererRequest::automatic, false, -1, true, true},
           Case{"a version too old, gl forced", too_old, RendererRequest::gl, false, -1, true, true},
           Case{"an ES context", es, RendererRequest::gl, false, -1, true, true},
           Case{"llvmpipe named", llvmpipe, RendererRequest::automatic, false, -1, true, true},
           Case{"GDI Generic named", gdi, RendererRequest::automatic, false, -1, true, true},
           Case{"Microsoft Basic Render Driver named", basic, RendererRequest::automatic, false, -1, true, true},
           Case{"the renderer can't be made (a shader that won't compile)", gpu, RendererRequest::automatic, true,
                -1, true, true},
           Case{"the first background frame fails", gpu, RendererRequest::automatic, false, 0, true, true},
           Case{"the second background frame fails", gpu, RendererRequest::automatic, false, 1, true, true},
       }) {
    SCOPED_TRACE(c.name);
    reset_view_metrics();
    display = testing::FakeDisplay();
    display.environment = &environment;
    display.gl = c.gl;
    display.quit_at_drain = FRAMES - 1;
    drawer = DrawerScript();
    drawer.create_fails = c.drawer_fails;
    drawer.failing_background = c.failing_background;

    const RunSummary summary = run_with(options(c.request));

    EXPECT_EQ(summary.renderer, RendererKind::software);
    EXPECT_EQ(summary.frames, FRAMES);
    EXPECT_EQ(drawer.draws, 0);
    ASSERT_EQ(display.screens.size(), 1u);
    EXPECT_EQ(display.screen(0).gl_window, c.gl_window);
    EXPECT_EQ(display.count("gl destroyed"), c.context_made ? 1 : 0);
    EXPECT_EQ(display.screen(0).surface_requests_under_gl, 0);
    // A picture all the same: the background shown twice at start-up, then every frame, the
    // first of them a full repaint.
    const int first_clear = display.index_of("clear 0 (8, 12, 24)");
    ASSERT_GE(first_clear, 0);
    if (c.context_made) {
      EXPECT_LT(display.index_of("gl destroyed"), first_clear);
    }
    // The background shown twice before the first frame, by GL as long as it went, then in
    // software.
    const int first_drain = display.index_of("drain_events");
    int software_backgrounds = 0;
    for (int i = 0; i < first_drain; ++i) software_backgrounds += display.log[i] == "clear 0 (8, 12, 24)" ? 1 : 0;
    const int gl_backgrounds = drawer.backgrounds - (c.failing_background >= 0 ? 1 : 0);
    EXPECT_EQ(software_backgrounds + gl_backgrounds, 2);
    EXPECT_GE(display.count("present 0"), FRAMES);
    EXPECT_GT(drawn_pixels(), 0);
    EXPECT_EQ(display.screen(0).caption, "Kaleidra Screensaver");
    EXPECT_TRUE(display.cursor_visible);
    EXPECT_FALSE(display.initialised);
  }
}

TEST_F(RunRendererTest, TheRealRendererCannotBeMadeWithoutFunctionsSoSoftwareDraws) {
  // The fake context's loader finds nothing: the GL renderer itself refuses to be made.
  RendererOptions real;
  const RunSummary summary = run_with(real);
  EXPECT_EQ(summary.renderer, RendererKind::software);
  EXPECT_EQ(display.count("gl destroyed"), 1);
  EXPECT_GT(drawn_pixels(), 0);
}

TEST_F(RunRendererTest, ForcedSoftwareNeverOpensGl) {
  const RunSummary summary = run_with(options(RendererRequest::software));
  EXPECT_EQ(summary.renderer, RendererKind::software);
  EXPECT_EQ(display.count("open_fullscreen_gl"), 0);
  EXPECT_EQ(display.count("create_gl_context"), 0);
  EXPECT_EQ(display.count("open_fullscreen 160x90 vsync pos=unset"), 1);
  EXPECT_EQ(drawer.made, 0);
}

// A wrapper that changes where displays open (the xscreensaver host's window) keeps the run in
// software: a GL window opened past it would escape it.
TEST_F(RunRendererTest, AWrappedDisplayKeepsTheSoftwarePath) {
  ForwardingDisplay wrapper(display);
  const RunSummary summary = run_fullscreen(wrapper, clock, environment, {}, options(RendererRequest::gl));
  EXPECT_EQ(summary.renderer, RendererKind::software);
  EXPECT_EQ(display.count("open_fullscreen_gl"), 0);
  EXPECT_EQ(display.count("create_gl_context"), 0);
  EXPECT_EQ(display.count("open_fullscreen 160x90 vsync"), 1);
}

TEST_F(RunRendererTest, LlvmpipeIsTakenOnlyWhenGlIsForced) {
  display.gl->renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  EXPECT_EQ(run_with(options(RendererRequest::gl)).renderer, RendererKind::gl);
  EXPECT_EQ(drawer.draws, FRAMES);
}

// A GL error, a failed swap or a lost context in the middle of the run: the frames from then on
// are software ones, the first a full repaint, and the picture is the one a run in software all
// along shows at that moment.
TEST_F(RunRendererTest, AFailureMidRunGoesOnInSoftwareWithAFullRepaint) {
  // The same run with no GL at all, for the picture it ends on.
  testing::FakeDisplay software_display;
  testing::FakeEnvironment software_environment;
  software_display.environment = &software_environment;
  software_display.quit_at_drain = FRAMES - 1;
  testing::FakeClock software_clock{0.0};
  rng().seed(2024);
  reset_view_metrics();
  run_fullscreen(software_display, software_clock, software_environment, {}, options(RendererRequest::software));
  const Surface software_picture = software_display.screen(0).surface;

  struct Case {
    const char* name;
    int failing_draw;
    int failing_swap;  // over the run, the two background swaps included
    int lost_from_swap;
    int gl_frames;  // frames the drawer drew, the failing one included
  };
  for (const Case& c : {Case{"a GL error in frame 4", 3, -1, -1, 4}, Case{"a failed swap in frame 3", -1, 2 + 2, -1, 3},
                        Case{"the context lost at frame 6's swap", -1, -1, 2 + 5, 6},
                        Case{"a GL error in the last frame", FRAMES - 1, -1, -1, FRAMES}}) {
    SCOPED_TRACE(c.name);
    rng().seed(2024);
    reset_view_metrics();
    display = testing::FakeDisplay();
    display.environment = &environment;
    display.gl = testing::FakeGl{};
    display.gl->failing_swap = c.failing_swap;
    display.gl->lost_from_swap = c.lost_from_swap;
    display.quit_at_drain = FRAMES - 1;
    clock = testing::FakeClock{0.0};
    drawer = DrawerScript();
    drawer.failing_draw = c.failing_draw;

    const RunSummary summary = run_with(options());

    EXPECT_EQ(summary.frames, FRAMES);
    EXPECT_EQ(drawer.draws, c.gl_frames);
    EXPECT_TRUE(drawer.destroyed_before_context);
    EXPECT_EQ(display.count("gl destroyed"), 1);
    EXPECT_EQ(display.screen(0).surface_requests_under_gl, 0);
    // The frame that failed was not shown: from then on software is the renderer, also when
    // that frame was the last.
    EXPECT_EQ(summary.renderer, RendererKind::software);
    const int software_frames = FRAMES - c.gl_frames;
    if (software_frames == 0) continue;
    // Software from the frame after the failure, every one shown; the first paints it all.
    EXPECT_EQ(display.count("present 0"), software_frames);
    const int first_clear = display.index_of("clear 0 (8, 12, 24)");
    EXPECT_GT(first_clear, display.index_of("gl destroyed"));
    // The scene went on through the GL frames: the last software frame is the picture of a
    // run in software all along.
    EXPECT_EQ(count_different(display.screen(0).surface, software_picture), 0);
  }
}

TEST_F(RunRendererTest, AFullRepaintIsTheFirstSoftwarePresent) {
  display.keep_presented_frames = true;
  drawer.failing_draw = 2;
  run_with(options());
  const testing::FakeScreen& primary = display.screen(0);
  ASSERT_GE(primary.presented_changed.size(), 2u);
  EXPECT_TRUE(primary.presented_changed[0].empty());  // the whole screen
  EXPECT_FALSE(primary.presented_changed[1].empty());  // then only what changed
}

// Bad values of the variable mean the automatic choice, and the run is the same run.
TEST_F(RunRendererTest, BadValuesOfTheVariableChangeNothingButTheChoice) {
  auto log_of = [this](const std::optional<std::string>& value) {
    rng().seed(2024);
    reset_view_metrics();
    display = testing::FakeDisplay();
    display.environment = &environment;
    display.gl = testing::FakeGl{};
    display.gl->renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    display.quit_at_drain = FRAMES - 1;
    clock = testing::FakeClock{0.0};
    drawer = DrawerScript();
    const RunSummary summary = run_with(options(parse_renderer_request(value)));
    return std::make_pair(summary.renderer, display.log);
  };
  const auto automatic = log_of(std::nullopt);
  EXPECT_EQ(automatic.first, RendererKind::software);
  for (const char* bad : {"", "GL", "Software", "opengl", "gl,software", "yes"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(log_of(std::string(bad)), automatic);
  }
  EXPECT_EQ(log_of(std::string("gl")).first, RendererKind::gl);
  EXPECT_EQ(log_of(std::string("software")).first, RendererKind::software);
}

// The machine's GL asked about before anything opens: a software rasterizer, or no GL at all,
// and the automatic run never loads GL; a GPU gets its GL window and context as before.
TEST_F(RunRendererTest, AProbeNamingASoftwareRasterizerOrNoGlKeepsGlOutOfTheProcess) {
  for (const GlProbe& probe : {GlProbe{GlProbe::Outcome::named, "llvmpipe (LLVM 15.0.6, 256 bits)"},
                               GlProbe{GlProbe::Outcome::no_gl, ""}}) {
    SCOPED_TRACE(probe.renderer_name);
    testing::FakeDisplay fresh;
    fresh.environment = &environment;
    fresh.gl = testing::FakeGl{};
    fresh.quit_at_drain = FRAMES - 1;
    fresh.probe = probe;
    const RunSummary summary = run_fullscreen(fresh, clock, environment, {}, options());
    EXPECT_EQ(summary.renderer, RendererKind::software);
    EXPECT_EQ(summary.frames, FRAMES);
    // Asked before the platform starts, answered before the primary opens.
    EXPECT_LT(fresh.index_of("start_gl_probe"), fresh.index_of("init"));
    EXPECT_LT(fresh.index_of("init"), fresh.index_of("gl_probe"));
    EXPECT_LT(fresh.index_of("gl_probe"), fresh.index_of("open_fullscreen 160x90 vsync"));
    EXPECT_EQ(fresh.count("open_fullscreen_gl"), 0);
    EXPECT_EQ(fresh.count("create_gl_context"), 0);
    EXPECT_EQ(drawer.made, 0);
    EXPECT_EQ(fresh.screen(0).presents, 2 + FRAMES);
  }
}

TEST_F(RunRendererTest, AProbeNamingAGpuOpensGlAsBefore) {
  for (const char* name : {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", "NOOP"}) {
    SCOPED_TRACE(name);
    testing::FakeDisplay fresh;
    fresh.environment = &environment;
    fresh.gl = testing::FakeGl{};
    fresh.quit_at_drain = FRAMES - 1;
    fresh.probe = GlProbe{GlProbe::Outcome::named, name};
    DrawerScript script;
    RendererOptions o = options();
    o.make_gl_drawer = [&](GlProcLoader) -> std::unique_ptr<GlSceneDrawer> {
      return std::make_unique<ScriptedDrawer>(script, fresh);
    };
    const RunSummary summary = run_fullscreen(fresh, clock, environment, {}, o);
    EXPECT_EQ(summary.renderer, RendererKind::gl);
    EXPECT_EQ(script.draws, FRAMES);
    EXPECT_EQ(fresh.count("open_fullscreen_gl 160x90 vsync"), 1);
    EXPECT_EQ(fresh.count("open_fullscreen 160x90"), 0);
  }
}

// A forced renderer is what it says whatever the machine has: nobody is asked.
TEST_F(RunRendererTest, AForcedRendererAsksNoProbe) {
  display.probe = GlProbe{GlProbe::Outcome::named, "llvmpipe (LLVM 15.0.6, 256 bits)"};
  display.gl->renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  EXPECT_EQ(run_with(options(RendererRequest::gl)).renderer, RendererKind::gl);
  EXPECT_EQ(display.count("start_gl_probe"), 0);
  EXPECT_EQ(display.count("gl_probe"), 0);
  display.log.clear();
  EXPECT_EQ(run_with(options(RendererRequest::software)).renderer, RendererKind::software);
  EXPECT_EQ(display.count("start_gl_probe"), 0);
  EXPECT_EQ(display.count("gl_probe"), 0);
  EXPECT_EQ(display.count("open_fullscreen_gl"), 0);
}

// A screen whose pixels the software path cannot have (no window surface for a 30-bit visual):
// the automatic run takes GL there even on a software rasterizer, whichever window it opened
// first. Forced software does not.
TEST_F(RunRendererTest, WhereSoftwareCannotPresentGlDrawsEvenOnASoftwareRasterizer) {
  const std::string llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  struct Case {
    const char* name;
    std::optional<GlProbe> probe;
    ScreenHandle gl_screen;  // the handle of the window GL draws on
    int contexts;            // create_gl_context calls
  };
  for (const Case& c : {
           Case{"the probe named llvmpipe: the plain window gives way", GlProbe{GlProbe::Outcome::named, llvmpipe}, 1, 1},
           Case{"no probe: the context let go is made again", std::nullopt, 0, 2},
       }) {
    SCOPED_TRACE(c.name);
    testing::FakeDisplay fresh;
    fresh.environment = &environment;
    fresh.gl = testing::FakeGl{};
    fresh.gl->renderer = llvmpipe;
    fresh.quit_at_drain = FRAMES - 1;
    fresh.probe = c.probe;
    fresh.fail("surface", -1, 0);
    DrawerScript script;
    RendererOptions o = options();
    o.make_gl_drawer = [&](GlProcLoader) -> std::unique_ptr<GlSceneDrawer> {
      return std::make_unique<ScriptedDrawer>(script, fresh);
    };
    const RunSummary summary = run_fullscreen(fresh, clock, environment, {}, o);
    EXPECT_EQ(summary.renderer, RendererKind::gl);
    EXPECT_EQ(summary.frames, FRAMES);
    EXPECT_EQ(script.draws, FRAMES);
    EXPECT_EQ(fresh.count("create_gl_context " + std::to_string(c.gl_screen) + " 3.3 core"), c.contexts);
    EXPECT_EQ(fresh.count("create_gl_context"), c.contexts);
    EXPECT_EQ(fresh.count("set_caption " + std::to_string(c.gl_screen) + " Kaleidra Screensaver"), 1);
    if (c.gl_screen == 1) {
      // The plain window went before the GL one came.
      EXPECT_LT(fresh.index_of("open_fullscreen 160x90 vsync"), fresh.index_of("close_screen 0"));
      EXPECT_LT(fresh.index_of("close_screen 0"), fresh.index_of("open_fullscreen_gl 160x90 vsync"));
      EXPECT_TRUE(fresh.screen(0).closed);
    }
  }

  // Forced software stays software, and with no pixels there is no run.
  testing::FakeDisplay forced;
  forced.environment = &environment;
  forced.gl = testing::FakeGl{};
  forced.fail("surface", -1, 0);
  const RunSummary summary = run_fullscreen(forced, clock, environment, {}, options(RendererRequest::software));
  EXPECT_EQ(summary.frames, 0);
  EXPECT_EQ(forced.count("open_fullscreen_gl"), 0);
  EXPECT_EQ(forced.count("cursor hidden"), 0);
  EXPECT_EQ(forced.count("shutdown"), 1);
}

// Neither path can serve the screen (an 8-bit one): the run ends at start, quietly, having
// shown nothing and given the platform back.
TEST_F(RunRendererTest, WhereNeitherPathCanServeTheScreenTheRunEndsAtStart) {
  struct Case {
    const char* name;
    std::optional<GlProbe> probe;
    bool gl_window_opens;
    bool context_opens;
  };
  const GlProbe llvmpipe{GlProbe::Outcome::named, "llvmpipe (LLVM 15.0.6, 256 bits)"};
  for (const Case& c : {
           Case{"software rasterizer, no GL window", llvmpipe, false, true},
           Case{"software rasterizer, no context", llvmpipe, true, false},
           Case{"no GL", GlProbe{GlProbe::Outcome::no_gl, ""}, false, false},
           Case{"no probe, no context", std::nullopt, true, false},
       }) {
    SCOPED_TRACE(c.name);
    testing::FakeDisplay fresh;
    fresh.environment = &environment;
    fresh.gl = testing::FakeGl{};
    fresh.gl->renderer = llvmpipe.renderer_name;
    fresh.gl->window_opens = c.gl_window_opens;
    fresh.gl->context_opens = c.context_opens;
    fresh.probe = c.probe;
    fresh.fail("surface");
    const RunSummary summary = run_fullscreen(fresh, clock, environment, {}, options());
    EXPECT_EQ(summary.frames, 0);
    EXPECT_EQ(summary.presents, 0);
    EXPECT_EQ(fresh.count("present"), 0);
    EXPECT_EQ(fresh.count("gl swap"), 0);
    EXPECT_EQ(fresh.count("cursor hidden"), 0);
    EXPECT_EQ(fresh.log.back(), "shutdown");
  }
}

}  // namespace
}  // namespace kaleidra

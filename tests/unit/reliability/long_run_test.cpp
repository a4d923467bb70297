// Hours of frames through the real particles, camera rig and prism, off-screen and on an
// injected clock: elapsed times from below zero to 10^8 s, stalls of more than 30 s, jumps over
// several figures. Every frame the state that the raster layer will be handed is checked (trail
// entries, positions, sizes, colours, camera angles); sampled frames are drawn the way the run
// draws them (clearing only what the last one drew, reporting what changed), and the prism's
// plan (projections, depths, boxes, outline) is checked as well. Memory must
// stay flat. At the angles that months of running reach, the picture must still be the one
// the same pose gives when it is reached directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/camera_rig.h"
#include "app/scene.h"
#include "app/scene_steps.h"
#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "tests/support/fake_clock.h"
#include "tests/unit/reliability/heap_counter.h"

namespace kaleidra {
namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

int figure_at(double t) {
  const long long whole = static_cast<long long>(t / 25.0);  // truncates toward zero
  return static_cast<int>(((whole % 5) + 5) % 5);
}

std::size_t trail_limit(int phase) { return phase == 2 ? 120 : 100; }
int trail_alpha(int phase) { return phase == 2 ? 220 : (phase <= 1 ? 180 : 200); }
double pulse_low(int phase) { return phase == 2 ? 0.5 : (phase <= 1 ? 0.7 : 0.6); }
double pulse_high(int phase) { return phase == 2 ? 1.5 : (phase <= 1 ? 1.3 : 1.4); }

bool finite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Collects broken invariants without flooding the log: the count, and the first few in full.
class Findings {
 public:
  void add(const std::string& what) {
    if (count_++ < 5) first_ << "  " << what << "\n";
  }
  int count() const { return count_; }
  std::string text() const { return first_.str(); }

 private:
  int count_ = 0;
  std::ostringstream first_;
};

std::string at_time(double t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "t=%.6g", t);
  return buf;
}

void check_particle(const MagicParticle& p, int index, double t, bool figure_changed, Findings& out) {
  // Called 25 times a frame for hundreds of thousands of frames: the text is made only for a
  // finding.
  const auto who = [&] { return "particle " + std::to_string(index) + " at " + at_time(t) + ": "; };
  const int phase = p.choreography_phase;
  if (phase != figure_at(t)) out.add(who() + "figure " + std::to_string(phase) + ", expected " + std::to_string(figure_at(t)));
  const std::size_t n = p.trail_positions.size();
  if (n != p.trail_sizes.size() || n != p.trail_colors.size()) out.add(who() + "trail lists of unequal length");
  if (n == 0 || n > trail_limit(phase)) out.add(who() + "trail of " + std::to_string(n) + " entries");
  if (figure_changed && n != 1) out.add(who() + "trail not restarted on the change of figure");
  if (!std::isfinite(p.orbit_angle)) out.add(who() + "orbit angle not finite");
  if (!finite(p.pos)) out.add(who() + "position not finite");
  if (n == 0) return;
  // Entries never change once recorded, so the newest is the only one to check each frame.
  if (!(p.trail_positions.back() == p.pos)) out.add(who() + "pos is not the newest trail entry");
  const double s = p.trail_sizes.back();
  if (!std::isfinite(s) || s < p.size * pulse_low(phase) - 1e-9 || s > p.size * pulse_high(phase) + 1e-9)
    out.add(who() + "trail size " + std::to_string(s));
  const Rgba c = p.trail_colors.back();
  for (int ch : {c.r, c.g, c.b})
    if (ch < 0 || ch > 255) out.add(who() + "trail colour channel " + std::to_string(ch));
  if (c.a != trail_alpha(phase)) out.add(who() + "trail alpha " + std::to_string(c.a));
  // The head glow works in screen units from here: a position far off the screen is still fine,
  // but not one that could overflow an integer on the way to pixels.
  if (std::fabs(p.pos.x) > 1e7 || std::fabs(p.pos.y) > 1e7) out.add(who() + "position far beyond the screen");
}

// What the prism hands the raster layer in this pose: finite points, depths that are the mean
// of the face's vertex depths, in painting order, boxes that enclose their points.
void check_prism_plan(const HeptagonalPrism& prism, const CameraPose& pose, double t, Findings& out) {
  const PrismPlan plan = prism.plan_draw(pose.camera_pos, pose.camera_angle);
  const std::string when = "prism at " + at_time(t) + ": ";
  for (const auto& v : plan.projected_vertices)
    if (v && !(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->depth))) out.add(when + "projection not finite");
  for (std::size_t k = 0; k < plan.face_depths.size(); ++k) {
    const auto [face, depth] = plan.face_depths[k];
    const auto& indices = prism.faces[static_cast<std::size_t>(face)];
    double sum = 0.0;
    for (int v : indices) sum += plan.projected_vertices[static_cast<std::size_t>(v)]->depth;
    const double mean = sum / static_cast<double>(indices.size());
    if (std::fabs(depth - mean) > 1e-9 * std::fabs(mean)) out.add(when + "face " + std::to_string(face) + " depth is not its vertices' mean");
    if (k > 0 && plan.face_depths[k - 1].second < depth) out.add(when + "faces not far to near");
  }
  for (const PlannedFace& f : plan.faces) {
    for (const PointF& p : f.points) {
      if (!finite(p)) out.add(when + "face point not finite");
      if (p.x < f.box.x || p.x > f.box.x + f.box.w || p.y < f.box.y || p.y > f.box.y + f.box.h)
        out.add(when + "face point outside its box");
    }
    if (f.box.w < 0 || f.box.h < 0 || f.box.w > 4 * (WIDTH + HEIGHT) || f.box.h > 4 * (WIDTH + HEIGHT))
      out.add(when + "face box of " + std::to_string(f.box.w) + " x " + std::to_string(f.box.h));
  }
  for (const auto& edge : plan.outline)
    if (!finite(edge[0]) || !finite(edge[1])) out.add(when + "outline end not finite");
}

int pixels_not(const Surface& s, Rgb colour) {
  const std::uint32_t v = s.pixel_value(Rgba(colour));
  const std::uint32_t mask = s.has_alpha() ? 0xFFFFFFFFu : 0x00FFFFFFu;
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += ((s.row(y)[x] ^ v) & mask) == 0 ? 0 : 1;
  return n;
}

// Whatever the frame shows apart from the background must lie in a rectangle the frame reports
// as changed, or the display would never show it.
// `covered` is scratch, kept by the caller so that checking allocates nothing per frame.
bool changes_cover_the_picture(const Surface& s, std::span<const Rect> rects, std::vector<bool>& covered) {
  covered.assign(static_cast<std::size_t>(s.width()) * s.height(), false);
  for (const Rect& r : rects)
    for (int y = std::max(0, r.y); y < std::min(s.height(), r.y + r.h); ++y)
      for (int x = std::max(0, r.x); x < std::min(s.width(), r.x + r.w); ++x) covered[static_cast<std::size_t>(y) * s.width() + x] = true;
  const std::uint32_t bg = s.pixel_value(Rgba(BACKGROUND)) & 0x00FFFFFFu;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if ((s.row(y)[x] & 0x00FFFFFFu) != bg && !covered[static_cast<std::size_t>(y) * s.width() + x]) return false;
  return true;
}

class LongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_view_metrics();
    set_view_metrics(1280, 720);
    rng().seed(20240601);
  }
  void TearDown() override { reset_view_metrics(); }
};

TEST_F(LongRun, HoursOfFramesFromNegativeTimesToMonthsStayFiniteBoundedAndFlat) {
  testing::FakeClock clock(1000.0);
  Scene scene(clock);
  Surface screen(WIDTH, HEIGHT, false);
  std::vector<bool> covered;

  // The elapsed time of each stretch's first frame and how many frames follow at 60 per second.
  // The run starts with the clock behind (negative elapsed times), flies for hours, stalls for
  // 45 s, jumps over several figures at once, and ends months on. Under the sanitizers every
  // memmove of a trail is checked, so the sanitizer suite asks for fewer hours.
  const char* hours_text = std::getenv("KALEIDRA_LONG_RUN_HOURS");
  const int hours = std::clamp(hours_text != nullptr ? std::atoi(hours_text) : 3, 1, 1000);
  const double end = hours * 3600.0;
  struct Stretch {
    double start;
    int frames;
  };
  const std::vector<Stretch> stretches = {
      {-130.0, 130 * 60},      {0.0, hours * 3600 * 60}, {end + 45.0, 600},  {end + 135.0, 600},
      {end + 405.0, 600},      {end + 500.0, 600},       {1e5, 3000},        {1e6 + 12.5, 3000},
      {1e7, 3000},             {1e8 - 30.0, 3600},
  };
  constexpr int DRAW_EVERY = 900;

  Findings findings;
  long long frames = 0, drawn = 0, switches = 0, figure_changes = 0;
  long long heap_after_warm_up = -1;
  const long long resident_start = testing::resident_bytes();
  const long long heap_start = testing::live_heap_bytes();
  long long heap_peak = heap_start;
  std::vector<int> last_phase;
  for (const MagicParticle& p : scene.magic_particles) last_phase.push_back(p.choreography_phase);
  const double clock_origin = clock.time;

  for (const Stretch& stretch : stretches) {
    for (int i = 0; i < stretch.frames; ++i, ++frames) {
      const double t = stretch.start + i * FRAME;
      clock.time = clock_origin + t;
      const bool draw = frames % DRAW_EVERY == 0 || i == 0;

      const int camera_before = scene.camera_rig.current_camera;
      scene.camera_cycle_step();
      if (scene.camera_rig.current_camera != camera_before) {
        ++switches;
        if (scene.camera_rig.current_camera != (camera_before + 1) % 3) findings.add("camera skipped a preset at " + at_time(t));
      }
      if (draw) {
        // The run's own frame path: clear what the last drawn frame left, step and draw.
        scene.clear_drawn(screen);
        if (pixels_not(screen, BACKGROUND) != 0) findings.add("the clear left pixels of an earlier frame at " + at_time(t));
        SceneSteps::draw_particles(scene, screen, t);
      } else {
        for (MagicParticle& p : scene.magic_particles) p.update(t);
      }
      for (std::size_t k = 0; k < scene.magic_particles.size(); ++k) {
        const MagicParticle& p = scene.magic_particles[k];
        const bool changed = p.choreography_phase != last_phase[k];
        figure_changes += changed ? 1 : 0;
        last_phase[k] = p.choreography_phase;
        check_particle(p, static_cast<int>(k), t, changed, findings);
      }
      const CameraPose pose = SceneSteps::turn_camera(scene);
      for (double a : pose.camera_angle)
        if (!std::isfinite(a)) findings.add("camera angle not finite at " + at_time(t));
      if (draw) {
        check_prism_plan(scene.prism, pose, t, findings);
        SceneSteps::draw_prism(scene, screen, pose, t);
        if (!changes_cover_the_picture(screen, scene.changed_rects(), covered))
          findings.add("a drawn pixel lies outside the changed rectangles at " + at_time(t));
        ++drawn;
      }
      if (frames == 20000) heap_after_warm_up = testing::live_heap_bytes();
      heap_peak = std::max(heap_peak, testing::live_heap_bytes());
    }
  }
  const long long heap_end = testing::live_heap_bytes();
  const long long resident_end = testing::resident_bytes();

  std::printf("[ long run ] %d h of frames and the jumps after them: %lld frames (%lld drawn), %lld camera switches, "
              "%lld figure changes\n",
              hours, frames, drawn, switches, figure_changes / 25);
  std::printf("[ long run ] resident %.1f MiB at the start, %.1f MiB at the end\n", resident_start / 1048576.0,
              resident_end / 1048576.0);
  std::printf("[ long run ] heap in use %lld KiB at the start, %lld KiB after warm-up, %lld KiB at the end, peak %lld KiB\n",
              heap_start / 1024, heap_after_warm_up / 1024, heap_end / 1024, heap_peak / 1024);

  EXPECT_EQ(findings.count(), 0) << findings.text();
  // Every trail has been full (and every figure flown) by frame 20000; from then on the scene
  // keeps nothing it allocates: what a frame makes, the frame gives back.
  EXPECT_LE(heap_end - heap_after_warm_up, 64 * 1024);
  // Hours at 60 frames per second switch the camera every 15 s; the stretches after them switch
  // on their first frame (each begins more than 15 s after the one before).
  EXPECT_GE(switches, hours * 3600 / 15);
  // Roughly: a switch per 15 s of the frames' own time, plus one per jump, never one per frame.
  EXPECT_LT(switches, frames / 60 / 15 + 20);
}

TEST_F(LongRun, StallOfMoreThanThirtySecondsSwitchesTheCameraOnceAndJumpsFiguresOnce) {
  testing::FakeClock clock(50.0);
  Scene scene(clock);
  for (int i = 0; i < 60; ++i) {
    scene.camera_cycle_step();
    for (MagicParticle& p : scene.magic_particles) p.update(i * FRAME);
    SceneSteps::turn_camera(scene);
  }
  ASSERT_EQ(scene.camera_rig.current_camera, 0);
  // One frame 80 s later: past two camera stints and from the sway straight to the torus knot.
  clock.time = 50.0 + 81.0;
  scene.camera_cycle_step();
  for (MagicParticle& p : scene.magic_particles) p.update(81.0);
  EXPECT_EQ(scene.camera_rig.current_camera, 1);
  for (const MagicParticle& p : scene.magic_particles) {
    EXPECT_EQ(p.choreography_phase, 3);
    EXPECT_EQ(p.trail_positions.size(), 1u);
  }
}

// The pose after n turns, computed at once instead of by n additions.
CameraPose turned_directly(const CameraPose& preset, long long n) {
  CameraPose pose = preset;
  const double step[3] = {0.02 * 0.7, 0.02 * 1.2, 0.02 * 0.4};
  for (int k = 0; k < 3; ++k) pose.camera_angle[k] = preset.camera_angle[k] + static_cast<double>(n) * step[k];
  return pose;
}

int differing_pixels(const Surface& a, const Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.get_pixel(x, y) == b.get_pixel(x, y) ? 0 : 1;
  return n;
}

// The prism drawn at `pose`, with the generator in a known state so seams match.
Surface prism_picture(HeptagonalPrism& prism, const CameraPose& pose, double t) {
  Surface s(WIDTH, HEIGHT, false);
  fill(s, BACKGROUND);
  rng().seed(77);
  prism.draw(s, pose.camera_pos, pose.camera_angle, t);
  return s;
}

TEST_F(LongRun, CameraTurnedForHoursMatchesThePoseReachedDirectly) {
  testing::FakeClock clock(0.0);
  CameraRig rig(clock);
  const CameraPose preset = rig.cameras[0];
  constexpr long long TURNS = 4LL * 3600 * 60;  // four hours of frames on one preset
  CameraPose turned;
  for (long long i = 0; i < TURNS; ++i) turned = rig.turn();
  const CameraPose direct = turned_directly(preset, TURNS);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(turned.camera_angle[k], direct.camera_angle[k], 1e-9 * direct.camera_angle[k]);
  EXPECT_EQ(turned.camera_pos, preset.camera_pos);

  HeptagonalPrism prism;
  const Surface a = prism_picture(prism, turned, 3600.0);
  const Surface b = prism_picture(prism, direct, 3600.0);
  EXPECT_GT(pixels_not(a, BACKGROUND), 1000) << "the prism is not in the picture";
  EXPECT_LE(differing_pixels(a, b), WIDTH * HEIGHT / 1000);
}

TEST_F(LongRun, PrismAtTheAnglesOfMonthsLooksAsAtTheSameAnglesWrapped) {
  HeptagonalPrism prism;
  const CameraPose preset = generate_distinct_cameras()[2];
  // 10^8 s at 60 frames a second, a third of it on each preset.
  for (const long long turns : {6'000'000'000LL / 3, 1'000'000'000LL, 123'456'789LL}) {
    const CameraPose huge = turned_directly(preset, turns);
    CameraPose wrapped = huge;
    for (double& a : wrapped.camera_angle) a = std::fmod(a, TWO_PI);
    const PrismPlan p = prism.plan_draw(huge.camera_pos, huge.camera_angle);
    const PrismPlan q = prism.plan_draw(wrapped.camera_pos, wrapped.camera_angle);
    ASSERT_EQ(p.projected_vertices.size(), q.projected_vertices.size());
    for (std::size_t v = 0; v < p.projected_vertices.size(); ++v) {
      ASSERT_EQ(p.projected_vertices[v].has_value(), q.projected_vertices[v].has_value());
      if (!p.projected_vertices[v]) continue;
      // fmod is exact, so the two differ only by the rounding of sin and cos at large arguments.
      EXPECT_NEAR(p.projected_vertices[v]->x, q.projected_vertices[v]->x, 1e-3);
      EXPECT_NEAR(p.projected_vertices[v]->y, q.projected_vertices[v]->y, 1e-3);
    }
    const Surface a = prism_picture(prism, huge, 1e8);
    const Surface b = prism_picture(prism, wrapped, 1e8);
    EXPECT_GT(pixels_not(a, BACKGROUND), 1000);
    EXPECT_LE(differing_pixels(a, b), WIDTH * HEIGHT / 1000) << turns << " turns";
  }
}

TEST_F(LongRun, ParticlesAtTheOrbitAnglesOfMonthsFlyTheSameFigures) {
  // Every figure, pulse and hue shift repeats when the orbit angle grows by 20 pi; after months
  // the angle is near 10^8 and must still give the same point, size and colour.
  const double period = 10.0 * TWO_PI;
  const double far = std::floor(1.2e8 / period) * period;
  for (int phase = 0; phase < 5; ++phase) {
    MagicParticle near_particle;
    near_particle.choreography_phase = phase;
    near_particle.orbit_angle = 1.234;
    MagicParticle far_particle = near_particle;
    far_particle.orbit_angle += far;
    // A time inside this figure, so update() keeps it and makes no random draw for a change.
    const double t = phase * 25.0 + 3.0;
    rng().seed(5);
    near_particle.update(t);
    rng().seed(5);
    far_particle.update(t);
    SCOPED_TRACE("figure " + std::to_string(phase));
    ASSERT_EQ(far_particle.choreography_phase, phase);
    EXPECT_NEAR(far_particle.pos.x, near_particle.pos.x, 0.01);
    EXPECT_NEAR(far_particle.pos.y, near_particle.pos.y, 0.01);
    EXPECT_NEAR(far_particle.trail_sizes.back(), near_particle.trail_sizes.back(), 1e-4);
    const Rgba a = far_particle.trail_colors.back(), b = near_particle.trail_colors.back();
    EXPECT_NEAR(a.r, b.r, 1);
    EXPECT_NEAR(a.g, b.g, 1);
    EXPECT_NEAR(a.b, b.b, 1);
  }
}

}  // namespace
}  // namespace kaleidra

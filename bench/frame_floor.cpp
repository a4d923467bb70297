// The full scene, frame after frame as the run draws it, against the floor no renderer beats:
// one fill of the whole screen. Both are timed in the same run and on the same surface, so the
// ratio holds on a busy or a quiet machine alike. Heap allocations are counted by a replaced
// global operator new, switched on only around the frames.
#include "bench/frame_floor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "app/scene.h"
#include "app/scene_steps.h"
#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// GCC takes the free() inside a replaced operator delete for a mismatch with new-expressions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kaleidra::bench {

void start_counting_allocations() {
  allocations = 0;
  counting = true;
}

long stop_counting_allocations() {
  counting = false;
  return allocations.load();
}

namespace {

using Seconds = std::chrono::duration<double>;

double now_seconds() { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The camera rig's clock, set by hand to each frame's moment.
class SceneClock final : public Clock {
 public:
  double now() override { return time; }
  void sleep(double) override {}
  double time = 0.0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Frames a figure is flown before timing starts: the rose's trail of 120 entries is full.
constexpr int WARM_FRAMES = 130;
constexpr int TIMED_FRAMES = 60;

struct SizeResult {
  double frame_median = 0.0;
  double floor_median = 0.0;
  long allocations = 0;
  long frames = 0;
  double figure_medians[PHASE_COUNT] = {};
  double clear_median = 0.0, particles_median = 0.0, prism_median = 0.0, rects_median = 0.0;
  double rect_count_median = 0.0;
  double rect_share_median = 0.0;  // of the screen, what the rectangles present (and so what was cleared or drawn)
  double cpu_median = 0.0;  // processor time of the frame, every thread's
  long banded_frames = 0;
  int most_bands = 1;
};

// Processor time of the whole process, all threads: what a frame costs in power, as against
// how long it takes.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// What the run leaves between two frames at 60 Hz, about: a frame drawn after it finds the
// caches cold, as in the live run, where a frame costs more than one drawn straight after
// another.
constexpr std::chrono::milliseconds IDLE_GAP{14};

// The frames of every figure on a surface of this size, in this many bands (AUTOMATIC_BANDS:
// the run's own choice); with idle_gap, each timed frame drawn after the run's pause between
// frames.
SizeResult measure(int width, int height, int bands, bool idle_gap = false) {
  reset_view_metrics();
  set_view_metrics(width, height);
  rng().seed(20261218);
  SceneClock clock;
  clock.time = 0.0;
  Scene scene(clock);
  scene.set_bands(bands);
  Surface screen(width, height, false);
  fill(screen, BACKGROUND);

  SizeResult result;
  std::vector<double> frames, floors, figure_frames, clears, particles, prisms, rects, rect_counts, rect_shares, cpus;
  for (int figure = 0; figure < PHASE_COUNT; ++figure) {
    // Each figure a little after its start: the jump of 25 s moves the camera on by one preset,
    // so the five figures are seen through presets 0, 1, 2, 0 and 1.
    double t = figure * FIGURE_SECONDS + 1.0;
    figure_frames.clear();
    for (int frame = 0; frame < WARM_FRAMES + TIMED_FRAMES; ++frame, t += 1.0 / 60.0) {
      clock.time = t;
      const bool timed = frame >= WARM_FRAMES;
      if (timed) {
        // The floor first, on the very surface the scene draws into: whatever the fill leaves
        // is the background, which the frame's own clear makes of it anyway.
        const double f0 = now_seconds();
        fill(screen, BACKGROUND);
        floors.push_back(now_seconds() - f0);
        allocations = 0;
        counting = true;
      }
      // The floor's fill warms what it fills; the pause leaves the caches as the run finds them.
      if (timed && idle_gap) std::this_thread::sleep_for(IDLE_GAP);
      // The frame as the run makes it, step by step so that each step's share can be shown:
      // the clear of what the last frame drew, the particles, the prism, and the rectangles to
      // present.
      const double c0 = cpu_seconds();
      const double s0 = now_seconds();
      scene.camera_cycle_step();
      double s1 = s0, s2 = s0, s3 = s0;
      if (bands == 1) {
        scene.clear_drawn(screen);
        s1 = now_seconds();
        SceneSteps::draw_particles(scene, screen, t);
        s2 = now_seconds();
        const CameraPose pose = SceneSteps::turn_camera(scene);
        SceneSteps::draw_prism(scene, screen, pose, t);
        s3 = now_seconds();
      } else {
        // The run's own step: every band clears, draws the particles and paints the prism.
        scene.clear_and_draw(screen, t);
        s1 = s2 = s3 = now_seconds();
      }
      const std::span<const Rect> changed = scene.changed_rects();
      const double s4 = now_seconds();
      const double c1 = cpu_seconds();
      if (timed) {
        counting = false;
        std::int64_t changed_pixels = 0;
        for (const Rect& r : changed) changed_pixels += static_cast<std::int64_t>(r.w) * r.h;
        cpus.push_back(c1 - c0);
        result.banded_frames += scene.bands_drawn() > 1 ? 1 : 0;
        result.most_bands = std::max(result.most_bands, scene.bands_drawn());
        result.allocations += allocations.load();
        ++result.frames;
        frames.push_back(s4 - s0);
        figure_frames.push_back(s4 - s0);
        clears.push_back(s1 - s0);
        particles.push_back(s2 - s1);
        prisms.push_back(s3 - s2);
        rects.push_back(s4 - s3);
        rect_counts.push_back(static_cast<double>(changed.size()));
        rect_shares.push_back(static_cast<double>(changed_pixels) / (static_cast<double>(width) * height));
      }
    }
    result.figure_medians[figure] = median(figure_frames);
  }
  result.frame_median = median(frames);
  result.clear_median = median(clears);
  result.particles_median = median(particles);
  result.prism_median = median(prisms);
  result.rects_median = median(rects);
  result.rect_count_median = median(rect_counts);
  result.rect_share_median = median(rect_shares);
  result.floor_median = median(floors);
  result.cpu_median = median(cpus);
  reset_view_metrics();
  return result;
}

}  // namespace

int run_frame_floor() {
  struct Target {
    int width, height;
  };
  bool allocated = false;
  for (const Target size : {Target{1920, 1080}, Target{3840, 2160}}) {
    // The frames held to one core, step by step so that each step's share shows, then the same
    // frames in the run's own choice of bands, for what the other cores cut and what they cost.
    const SizeResult one = measure(size.width, size.height, 1);
    const SizeResult r = measure(size.width, size.height, Scene::AUTOMATIC_BANDS);
    // And every frame in as many bands as this machine gives, whatever automatic would choose:
    // what the bands cut from the time to a frame, and what they cost, at every size.
    const int most = automatic_bands(std::thread::hardware_concurrency());
    const SizeResult all = most > 1 ? measure(size.width, size.height, most) : SizeResult{};
    const SizeResult idle = measure(size.width, size.height, 1, true);
    std::printf("frame %dx%d median %.3f ms, floor (one full fill) median %.3f ms, over %ld frames (%ld in bands, up to %d)\n",
                size.width, size.height, r.frame_median * 1e3, r.floor_median * 1e3, r.frames, r.banded_frames,
                r.most_bands);
    std::printf("  steps on one core, median ms: clear %.3f, particles %.3f, prism %.3f, present rectangles %.3f (%.0f "
                "of them, %.1f %% of the screen)\n",
                one.clear_median * 1e3, one.particles_median * 1e3, one.prism_median * 1e3, one.rects_median * 1e3,
                one.rect_count_median, one.rect_share_median * 100.0);
    std::printf("  frame medians by figure, ms:");
    for (int f = 0; f < PHASE_COUNT; ++f) std::printf(" %d=%.3f", f, r.figure_medians[f] * 1e3);
    std::printf("\n");
    std::printf("  processor time per frame, median ms: %.3f (all threads)\n", r.cpu_median * 1e3);
    std::printf("  on one core: frame median %.3f ms, floor %.3f ms, frame_to_floor %.2f; by figure, ms:",
                one.frame_median * 1e3, one.floor_median * 1e3,
                one.floor_median > 0.0 ? one.frame_median / one.floor_median : 0.0);
    for (int f = 0; f < PHASE_COUNT; ++f) std::printf(" %d=%.3f", f, one.figure_medians[f] * 1e3);
    std::printf("; processor time %.3f ms\n", one.cpu_median * 1e3);
    if (most > 1) {
      std::printf("  every frame in %d bands: frame median %.3f ms, floor %.3f ms, frame_to_floor %.2f; by figure, ms:",
                  most, all.frame_median * 1e3, all.floor_median * 1e3,
                  all.floor_median > 0.0 ? all.frame_median / all.floor_median : 0.0);
      for (int f = 0; f < PHASE_COUNT; ++f) std::printf(" %d=%.3f", f, all.figure_medians[f] * 1e3);
      std::printf("; processor time %.3f ms\n", all.cpu_median * 1e3);
    }
    std::printf("  on one core after a %lld ms pause before each frame, as live: frame median %.3f ms (clear %.3f, "
                "particles %.3f, prism %.3f); by figure, ms:",
                static_cast<long long>(IDLE_GAP.count()), idle.frame_median * 1e3, idle.clear_median * 1e3,
                idle.particles_median * 1e3, idle.prism_median * 1e3);
    for (int f = 0; f < PHASE_COUNT; ++f) std::printf(" %d=%.3f", f, idle.figure_medians[f] * 1e3);
    std::printf("; processor time %.3f ms\n", idle.cpu_median * 1e3);
    std::printf("frame_to_floor %dx%d %.2f\n", size.width, size.height,
                r.floor_median > 0.0 ? r.frame_median / r.floor_median : 0.0);
    // Counted over every timed frame of all the runs; any allocation at all shows as non-zero.
    const long allocations = r.allocations + one.allocations + all.allocations + idle.allocations;
    const long frames = r.frames + one.frames + all.frames + idle.frames;
    if (allocations == 0) {
      std::printf("allocs_per_frame %dx%d 0\n", size.width, size.height);
    } else {
      std::printf("allocs_per_frame %dx%d %.3g\n", size.width, size.height,
                  frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0);
      allocated = true;
    }
    std::fflush(stdout);
  }
  return allocated ? 1 : 0;
}

}  // namespace kaleidra::bench

// Renders the screensaver's real scene off-screen and writes the README's pictures: one PNG per
// figure and per camera preset, and the frames of a short loop. The generator is seeded and the
// scene's clock is a fake one stepped at 60 frames per second, so the same code always gives
// the same pictures.
//
//   kaleidra-pictures [--size WxH] [--seed N] [--no-loop] OUTDIR
//
// Writes OUTDIR/figure-*.png, OUTDIR/camera-*.png and OUTDIR/loop/frame-NNNN.png.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/kernels.h"
#include "app/scene.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "tools/png_file.h"

namespace {

using kaleidra::Surface;

constexpr int FRAMES_PER_SECOND = 60;

// The clock the scene's camera cycle reads: it stands still until the frame loop moves it.
class SteppedClock final : public kaleidra::Clock {
 public:
  double now() override { return time; }
  void sleep(double seconds) override { time += seconds; }
  double time = 0.0;
};

struct Shot {
  std::string name;
  double at;  // elapsed seconds
};

// Each figure lasts 25 s; 20 s in, its trails are long full. The camera presets take turns
// every 15 s from the start, so 12, 27 and 42 s show the three of them.
const std::vector<Shot> SHOTS = {
    {"figure-1-sway", 20.0},       {"figure-2-ring", 45.0},   {"figure-3-rose", 70.0},
    {"figure-4-torus-knot", 95.0}, {"figure-5-sphere", 120.0}, {"camera-1", 12.0},
    {"camera-2", 27.0},            {"camera-3", 42.0},
};

// The loop: three seconds of the torus knot, every fourth frame (15 frames a second, real
// speed); a calmer figure than the rose keeps the animation small.
constexpr double LOOP_START = 88.0;
constexpr double LOOP_SECONDS = 3.0;
constexpr int LOOP_FRAME_STEP = 4;

long frame_at(double seconds) { return std::lround(std::ceil(seconds * FRAMES_PER_SECOND)); }

int usage() {
  std::fprintf(stderr, "usage: kaleidra-pictures [--size WxH] [--seed N] [--no-loop] OUTDIR\n");
  return 2;
}

bool parse_size(std::string_view text, int& w, int& h) {
  const std::string s(text);
  char tail = 0;
  return std::sscanf(s.c_str(), "%dx%d%c", &w, &h, &tail) == 2 && w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
}

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
  kaleidra::init_kernels();
  int width = 960;
  int height = 540;
  unsigned long long seed = 20250101;
  bool loop = true;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      if (!parse_size(argv[++i], width, height)) return usage();
    } else if (arg == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      seed = std::strtoull(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0') return usage();
    } else if (arg == "--no-loop") {
      loop = false;
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      return usage();
    }
  }
  if (out.empty()) return usage();
  if (!make_dir(out) || (loop && !make_dir(out + "/loop"))) {
    std::fprintf(stderr, "kaleidra-pictures: cannot make %s\n", out.c_str());
    return 1;
  }

  // As the full-screen run does it: the view metrics first, then the scene that sizes itself
  // from them; the seed before anything draws from the generator.
  kaleidra::rng().seed(seed);
  kaleidra::set_view_metrics(width, height);
  SteppedClock clock;
  kaleidra::Scene scene(clock);
  Surface screen(width, height, /*has_alpha=*/false);
  const double start_time = clock.now();

  long last_frame = 0;
  for (const Shot& shot : SHOTS) last_frame = std::max(last_frame, frame_at(shot.at));
  const long loop_first = frame_at(LOOP_START);
  const long loop_last = frame_at(LOOP_START + LOOP_SECONDS) - 1;
  if (loop) last_frame = std::max(last_frame, loop_last);

  const auto began = std::chrono::steady_clock::now();
  int written = 0;
  for (long frame = 0; frame <= last_frame; ++frame) {
    clock.time = static_cast<double>(frame) / FRAMES_PER_SECOND;
    // Every frame is drawn, not only the ones written: the textures draw from the generator,
    // so skipping frames would give pictures no real run could show.
    scene.render_frame(screen, clock.now() - start_time);

    std::vector<std::string> paths;
    for (const Shot& shot : SHOTS) {
      if (frame_at(shot.at) == frame) paths.push_back(out + "/" + shot.name + ".png");
    }
    if (loop && frame >= loop_first && frame <= loop_last && (frame - loop_first) % LOOP_FRAME_STEP == 0) {
      char name[48];
      std::snprintf(name, sizeof name, "/loop/frame-%04ld.png", (frame - loop_first) / LOOP_FRAME_STEP);
      paths.push_back(out + name);
    }
    for (const std::string& path : paths) {
      if (!kaleidra::write_png(screen, path)) {
        std::fprintf(stderr, "kaleidra-pictures: cannot write %s\n", path.c_str());
        return 1;
      }
      ++written;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("kaleidra-pictures: %ld frames of %dx%d rendered, %d files written, %.2f ms a frame\n",
              last_frame + 1, width, height, written, seconds * 1000.0 / static_cast<double>(last_frame + 1));
  return 0;
}

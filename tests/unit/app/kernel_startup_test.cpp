// A program that has not called the kernel start-up: what it draws before, and what building a
// Scene does. This binary's main does not call the start-up, and each case runs in a child
// process of its own, so each begins with no kernels chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/kernels.h"
#include "app/scene.h"
#include "core/cpu.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "particles/particle_drawing.h"
#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using cpu::Isa;

// Ends the child: status 0 when every check held, else 1 with the first failed one on stderr.
void finish(std::initializer_list<std::pair<bool, const char*>> checks) {
  for (const auto& [held, what] : checks) {
    if (!held) {
      std::fprintf(stderr, "failed: %s\n", what);
      std::exit(1);
    }
  }
  std::exit(0);
}

// Wide and thin lines at every slope, a layered glow and a trail's single disc, and runs of
// random numbers and bits: the work of each layer's tables.
struct Drawn {
  Surface pixels{131, 77, false};
  std::vector<std::uint64_t> numbers;
  bool operator==(const Drawn& other) const {
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x)
        if (pixels.row(y)[x] != other.pixels.row(y)[x]) return false;
    return numbers == other.numbers;
  }
};

Drawn draw_some() {
  Drawn out;
  fill(out.pixels, Rgb{8, 12, 24});
  for (int k = 0; k < 24; ++k) {
    const double a = k * 0.27;
    draw_line(out.pixels, Rgba{200, 40 + 8 * k, 90, 255}, PointF{65.3 - 60 * std::cos(a), 38.6 - 35 * std::sin(a)},
              PointF{65.3 + 60 * std::cos(a), 38.6 + 35 * std::sin(a)}, 1 + k % 5);
  }
  Glow glow;
  glow.side = 40;
  glow.center = 20;
  glow.color = Rgb{120, 220, 255};
  glow.circles = {GlowCircle{20, 60}, GlowCircle{14, 100}, GlowCircle{9, 160}, GlowCircle{4, 255}};
  glow.circle_count = 4;
  glow.blit_position = PointF{30.5, 20.25};
  blend_glow(out.pixels, glow);
  Glow disc = glow;
  disc.circle_count = 1;
  disc.circles[0] = GlowCircle{11, 90};
  disc.blit_position = PointF{100.0, 50.0};
  blend_glow(out.pixels, disc);
  Mt19937_64 engine(31337);
  for (int i = 0; i < 2000; ++i) out.numbers.push_back(engine());
  // The prism's ways through the generator: bits packed a block at a time, and bits skipped.
  Random bits;
  bits.seed(2718);
  std::vector<std::uint64_t> words(3000 / 64 + 1);
  bits.random_bits_packed(words.data(), 3000);
  bits.skip_bits(2000);
  out.numbers.insert(out.numbers.end(), words.begin(), words.end());
  for (int i = 0; i < 10; ++i) out.numbers.push_back(bits.engine()());
  return out;
}

KernelChoice widest() {
  const Isa best = cpu::best_isa();
  return KernelChoice{best, best, best,
                      best >= Isa::Avx2 ? cpu::preferred_eight_stores() : cpu::EightStores::Masked};
}

TEST(KernelStartUpMissing, BeforeItEveryTableIsThePortableOneAndGivesTheSameResults) {
  EXPECT_EXIT(
      {
        const bool unchosen = !kernels_chosen() && kernels_in_use() == KernelChoice{};
        const Drawn before = draw_some();
        init_kernels();
        const Drawn after = draw_some();
        finish({{unchosen, "the tables were chosen before the start-up"},
                {kernels_in_use() == widest(), "the start-up did not take the widest"},
                {before == after, "the portable tables drew other pixels or numbers"}});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KernelStartUpMissing, BuildingASceneChoosesTheWidest) {
  EXPECT_EXIT(
      {
        set_view_metrics(320, 180);
        testing::FakeClock clock{0.0};
        const bool unchosen = !kernels_chosen();
        Scene scene(clock);
        finish({{unchosen, "the tables were chosen before the scene"},
                {kernels_chosen(), "the scene left the kernels unchosen"},
                {kernels_in_use() == widest(), "the scene did not take the widest"}});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KernelStartUpMissing, ASceneKeepsTheCapChosenBeforeIt) {
  EXPECT_EXIT(
      {
        set_view_metrics(320, 180);
        testing::FakeClock clock{0.0};
        init_kernels(KernelCap{Isa::Sse2});
        Scene scene(clock);
        finish({{kernels_in_use().random == cpu::narrower(Isa::Sse2, cpu::best_isa()), "the scene widened the generator"},
                {kernels_in_use().lines == cpu::narrower(Isa::Sse2, cpu::best_isa()), "the scene widened the lines"},
                {kernels_in_use().glows == cpu::narrower(Isa::Sse2, cpu::best_isa()), "the scene widened the glows"}});
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kaleidra

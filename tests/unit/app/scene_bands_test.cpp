#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/scene.h"
#include "core/color.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "tests/support/fake_clock.h"

namespace kaleidra {
namespace {

using testing::FakeClock;

struct Frames {
  std::vector<std::uint64_t> hashes;
  std::vector<Surface> kept;  // every tenth frame whole
  std::vector<std::vector<Rect>> changed;
  double next_random = 0.0;
  int banded = 0;
};

std::uint64_t hash_pixels(const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) h = (h ^ s.row(y)[x]) * 1099511628211ull;
  return h;
}

// Frames through all five figures and a camera switch, with trails filled in each figure.
Frames fly(int width, int height, Scene::Bands bands) {
  reset_view_metrics();
  set_view_metrics(width, height);
  rng().seed(4242);
  FakeClock clock{0.0};
  Scene scene(clock);
  scene.set_bands(bands);
  Surface screen(width, height, false);
  Frames out;
  int frame = 0;
  for (int figure = 0; figure < PHASE_COUNT; ++figure) {
    for (int k = 0; k < 30; ++k, ++frame) {
      const double t = figure * FIGURE_SECONDS + 2.0 + k / 60.0;
      clock.time = t;
      scene.render_frame(screen, t);
      out.banded += scene.drew_in_two_bands() ? 1 : 0;
      out.hashes.push_back(hash_pixels(screen));
      const auto rects = scene.changed_rects();
      out.changed.emplace_back(rects.begin(), rects.end());
      if (frame % 10 == 9) out.kept.push_back(screen);
    }
  }
  out.next_random = rng().random();
  reset_view_metrics();
  return out;
}

// The particles drawn in an upper and a lower band, on two threads at once, make exactly the
// picture one thread makes, mark the same damage, and leave the generator where it was.
TEST(SceneBands, TwoBandsDrawTheSamePicturesAsOne) {
  const struct {
    int width, height;
  } sizes[] = {{320, 180}, {641, 361}, {97, 3}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    const Frames one = fly(size.width, size.height, Scene::Bands::one);
    const Frames two = fly(size.width, size.height, Scene::Bands::two);
    EXPECT_EQ(one.banded, 0);
    EXPECT_EQ(two.banded, static_cast<int>(two.hashes.size()));
    ASSERT_EQ(one.hashes.size(), two.hashes.size());
    for (std::size_t i = 0; i < one.hashes.size(); ++i) {
      EXPECT_EQ(one.hashes[i], two.hashes[i]) << "frame " << i;
      EXPECT_EQ(one.changed[i], two.changed[i]) << "frame " << i;
    }
    for (std::size_t i = 0; i < one.kept.size(); ++i) {
      int differ = 0;
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) differ += one.kept[i].row(y)[x] != two.kept[i].row(y)[x] ? 1 : 0;
      EXPECT_EQ(differ, 0) << "kept frame " << i;
    }
    EXPECT_EQ(one.next_random, two.next_random);
  }
}

// A frame's particles are drawn in two bands only while one core would take most of a 60 Hz
// period over the frame, and go back to one once one core would be well inside it again.
TEST(SceneBands, TheSecondCoreIsTakenOnlyWhereOneWouldFallBehind) {
  const struct {
    bool split;
    bool banded;
    double frame, particles;
    bool expected;
  } cases[] = {
      {false, false, 0.010, 0.007, false},  // well inside the period on one core: stays on one
      {false, false, 0.014, 0.009, true},   // most of the period: split
      {true, true, 0.009, 0.004, true},     // one core would take about 13 ms: stay split
      {true, true, 0.007, 0.003, false},    // one core would take about 10 ms: join
      {true, false, 0.012, 0.006, false},   // split wanted but drawn on one (no thread): judged as one
      {true, false, 0.014, 0.006, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Scene::next_split(c.split, c.banded, c.frame, c.particles), c.expected)
        << c.split << " " << c.banded << " " << c.frame << " " << c.particles;
}

// On a busy machine the second thread may wait for a core: when it finishes well after this
// thread's own band, the frame would have been quicker on one core.
TEST(SceneBands, ASecondCoreThatLagsBehindIsLetGo) {
  const struct {
    double particles, own_band;
    bool kept_up;
  } cases[] = {
      {0.0050, 0.0048, true},   // the other band finished about when this one did
      {0.0060, 0.0040, true},   // an uneven split, within half as long again
      {0.0066, 0.0040, false},  // the other band took well over half as long again
      {0.0120, 0.0040, false},  // it waited for a core
      {0.0006, 0.0001, true},   // tiny frames: the hand-over's slack
  };
  for (const auto& c : cases)
    EXPECT_EQ(Scene::second_core_kept_up(c.particles, c.own_band), c.kept_up) << c.particles << " " << c.own_band;
}

}  // namespace
}  // namespace kaleidra

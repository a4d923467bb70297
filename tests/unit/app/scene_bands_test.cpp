#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/scene.h"
#include "app/scene_steps.h"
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
  int most_bands = 0;
};

std::uint64_t hash_pixels(const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) h = (h ^ s.row(y)[x]) * 1099511628211ull;
  return h;
}

// How a test flies the frames: step by step on one thread, or clear_and_draw in a number of
// bands.
constexpr int STEPS = -1;

// Frames through all five figures and a camera switch, with trails filled in each figure.
Frames fly(int width, int height, int bands) {
  reset_view_metrics();
  set_view_metrics(width, height);
  rng().seed(4242);
  FakeClock clock{0.0};
  Scene scene(clock);
  scene.set_bands(bands == STEPS ? 1 : bands);
  Surface screen(width, height, false);
  Frames out;
  int frame = 0;
  for (int figure = 0; figure < PHASE_COUNT; ++figure) {
    for (int k = 0; k < 30; ++k, ++frame) {
      const double t = figure * FIGURE_SECONDS + 2.0 + k / 60.0;
      clock.time = t;
      if (bands == STEPS) {
        scene.camera_cycle_step();
        scene.clear_drawn(screen);
        SceneSteps::draw_particles(scene, screen, t);
        SceneSteps::draw_prism(scene, screen, SceneSteps::turn_camera(scene), t);
      } else {
        scene.render_frame(screen, t);
        out.most_bands = std::max(out.most_bands, scene.bands_drawn());
      }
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

// A frame cleared and drawn in bands, on as many threads at once, is exactly the frame of the
// plain steps on one thread: the same pixels, the same damage, the generator left where it was.
TEST(SceneBands, BandsDrawTheSamePicturesAsOneThread) {
  const struct {
    int width, height, bands, expected_bands;
  } cases[] = {
      {320, 180, 1, 1}, {320, 180, 2, 2}, {641, 361, 3, 3}, {641, 361, 4, 4},
      {97, 3, 4, 1},    // a single row of tiles: one band
      {200, 40, 4, 3},  // three rows of tiles: three bands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.bands);
    const Frames steps = fly(c.width, c.height, STEPS);
    const Frames bands = fly(c.width, c.height, c.bands);
    EXPECT_EQ(bands.most_bands, c.expected_bands);
    ASSERT_EQ(steps.hashes.size(), bands.hashes.size());
    for (std::size_t i = 0; i < steps.hashes.size(); ++i) {
      EXPECT_EQ(steps.hashes[i], bands.hashes[i]) << "frame " << i;
      EXPECT_EQ(steps.changed[i], bands.changed[i]) << "frame " << i;
    }
    for (std::size_t i = 0; i < steps.kept.size(); ++i) {
      int differ = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) differ += steps.kept[i].row(y)[x] != bands.kept[i].row(y)[x] ? 1 : 0;
      EXPECT_EQ(differ, 0) << "kept frame " << i;
    }
    EXPECT_EQ(steps.next_random, bands.next_random);
  }
}

// Bands are cut at the tile rows that bring each nearest an even share of what is left, each
// keeping at least one tile row.
TEST(SceneBands, BandsAreCutForEvenSharesOfTheWeights) {
  const struct {
    std::vector<std::int64_t> weights;
    int tile, height, bands;
    std::vector<int> edges;
  } cases[] = {
      {{1, 1, 1, 1}, 16, 64, 2, {0, 32, 64}},
      {{1, 1, 1, 1}, 16, 60, 4, {0, 16, 32, 48, 60}},         // the last tile row cut short by the screen
      {{0, 0, 9, 9, 0, 0}, 16, 96, 2, {0, 48, 96}},           // the drawing in the middle
      {{0, 0, 0, 0, 0, 12}, 16, 96, 3, {0, 64, 80, 96}},      // all at the bottom: the empty rows above it
      {{12, 0, 0, 0, 0, 0}, 16, 96, 3, {0, 16, 80, 96}},      // all at the top: the rest even
      {{1, 1, 1, 1, 1, 1, 1, 1}, 8, 64, 3, {0, 24, 48, 64}},  // shares of 8/3: the nearest rows
      {{0, 0, 0}, 16, 48, 3, {0, 16, 32, 48}},                // nothing drawn: a tile row each
      {{5}, 16, 10, 1, {0, 10}},
  };
  for (const auto& c : cases) {
    std::vector<int> edges(static_cast<std::size_t>(c.bands) + 1, -1);
    cut_bands(c.weights, c.tile, c.height, c.bands, edges);
    EXPECT_EQ(edges, c.edges) << ::testing::PrintToString(c.weights) << " in " << c.bands;
  }
}

// The first band, which starts late, is counted as holding its head start already: it gets
// less, and the shares of all bands stay even counting it.
TEST(SceneBands, TheFirstBandsHeadStartCountsAsItsWeight) {
  const struct {
    std::vector<std::int64_t> weights;
    std::int64_t head_start;
    int bands;
    std::vector<int> edges;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, 0, 2, {0, 64, 128}},
      {{1, 1, 1, 1, 1, 1, 1, 1}, 2, 2, {0, 48, 128}},          // 2 + 3 rows against 5
      {{1, 1, 1, 1, 1, 1, 1, 1}, 4, 4, {0, 16, 48, 96, 128}},  // 4 + 1, then 7 left for three: 2, 3, 2
      {{1, 1, 1, 1, 1, 1, 1, 1}, 100, 3, {0, 16, 80, 128}},    // a tile row of its own, the rest even
  };
  for (const auto& c : cases) {
    std::vector<int> edges(static_cast<std::size_t>(c.bands) + 1, -1);
    cut_bands(c.weights, 16, 128, c.bands, edges, c.head_start);
    EXPECT_EQ(edges, c.edges) << c.head_start << " in " << c.bands;
  }
}

// The weights follow what each tile row cost: a band that took four times as long for the same
// marks makes its rows weigh four times as much, and the next cut gives it fewer of them.
// (17 = 4 marked tiles a row, times 4, plus 1; the rows' costs against their mean, 1.6 and 0.4.)
TEST(SceneBands, TheCutFollowsWhatEachRowCostLately) {
  DamageMap drawn(64, 128, 16);
  drawn.mark_all();
  RowWeights weights;
  weights.reset(drawn.tile_rows());
  std::array<int, 3> edges{};
  weights.cut(16, 128, 2, edges);
  EXPECT_EQ(edges, (std::array<int, 3>{0, 64, 128}));

  // Times in powers of two, so that the sums are exact.
  const std::array<double, 2> started{0.0, 0.0}, ended{1.0 / 256, 1.0 / 1024};
  weights.after_frame(2, edges, 16, started, ended, drawn);
  EXPECT_EQ(weights.weights()[0], 17 * 16 * 1024 / 10 + 1);
  EXPECT_EQ(weights.weights()[7], 17 * 4 * 1024 / 10 + 1);
  EXPECT_EQ(weights.head_start(), 0);
  weights.cut(16, 128, 2, edges);
  EXPECT_EQ(edges, (std::array<int, 3>{0, 48, 128}));
}

// The first band, drawn on the frame's own thread after its serial steps, starts late: that
// share of the bands' time, in weight, counts as held by it already.
TEST(SceneBands, AFirstBandThatStartsLateIsCutShorter) {
  DamageMap drawn(64, 128, 16);
  drawn.mark_all();
  RowWeights weights;
  weights.reset(drawn.tile_rows());
  std::array<int, 3> edges{0, 64, 128};
  // Even costs: every row weighs 17 * 1024 + 1.
  const double ms = 1.0 / 1024;  // about a millisecond, exact in binary
  weights.after_frame(2, edges, 16, std::array<double, 2>{0.0, 0.0}, std::array<double, 2>{2 * ms, 2 * ms}, drawn);
  weights.cut(16, 128, 2, edges);
  EXPECT_EQ(edges, (std::array<int, 3>{0, 64, 128}));
  // The first band began a millisecond late and both worked two: a quarter of the bands' time.
  weights.after_frame(2, edges, 16, std::array<double, 2>{ms, 0.0}, std::array<double, 2>{3 * ms, 2 * ms}, drawn);
  EXPECT_EQ(weights.head_start(), 8 * (17 * 1024 + 1) / 4);
  weights.cut(16, 128, 2, edges);
  EXPECT_EQ(edges, (std::array<int, 3>{0, 48, 128}));
}

// A frame is handed out in bands only once one core would spend long enough on it for the
// hand-over's cost to be small against it, and taken back once well below that.
TEST(SceneBands, BandsAreTakenOnlyForLargeFrames) {
  const struct {
    bool split;
    double one_core;
    bool expected;
  } cases[] = {
      {false, 0.0030, false},  // a 1080p frame on one core: stays on one
      {false, 0.0080, false},  // a 4K frame that one core makes in time: stays on one
      {false, 0.0100, false},  // at the threshold: not yet
      {false, 0.0105, true},   // over it: bands
      {true, 0.0080, true},    // between: stays in bands
      {true, 0.0060, true},
      {true, 0.0059, false},   // well below: back to one
      {false, 0.0150, true},   // a 4K frame on a slow core
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_split(c.split, c.one_core), c.expected) << c.split << " " << c.one_core;
}

TEST(SceneBands, AutomaticTakesACoreABandUpToFour) {
  const struct {
    unsigned threads;
    int bands;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
  for (const auto& c : cases) EXPECT_EQ(automatic_bands(c.threads), c.bands) << c.threads;
}

// On a busy machine the bands' threads may wait for cores: bands that cut less than a fifth
// from what one core would have taken are not worth their cost.
TEST(SceneBands, BandsThatCutLittleAreNotWorthIt) {
  const struct {
    double frame, one_core;
    bool paid_off;
  } cases[] = {
      {0.0030, 0.0100, true},   // four bands as they should be
      {0.0080, 0.0100, true},   // a fifth cut
      {0.0081, 0.0100, false},  // less
      {0.0120, 0.0100, false},  // slower than one core: a thread waited for one
  };
  for (const auto& c : cases)
    EXPECT_EQ(bands_paid_off(c.frame, c.one_core), c.paid_off) << c.frame << " " << c.one_core;
}

// A late band now and then, or every other frame, keeps the cores; seven in a row, or most of
// the last few dozen, give them up.
TEST(SceneBands, OnlyBandsThatKeepFallingBehindGiveTheCoresUp) {
  const struct {
    const char* frames;  // l: the bands fell behind, k: they kept up
    bool gives_up;
  } cases[] = {
      {"llllll", false},
      {"lllllll", true},
      {"lklklklklklklklklklklklk", false},
      {"llklllkllklllkllkl", true},
      {"kkkkkkkkkkkkkkkkkkkkkkkkl", false},
  };
  for (const auto& c : cases) {
    double score = 0.0;
    bool gave_up = false;
    for (const char* f = c.frames; *f != '\0'; ++f) {
      score = lag_score(score, *f == 'k');
      gave_up = gave_up || score > LAGGING;
    }
    EXPECT_EQ(gave_up, c.gives_up) << c.frames;
  }
}

}  // namespace
}  // namespace kaleidra

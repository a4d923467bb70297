// A frame prepared once and painted in bands of rows: the bands together give draw's picture
// and the plain path's, the random draws are all made in the preparing, a band writes no row
// outside its window, and two threads painting halves of one screen at once agree with draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "prism/heptagonal_prism.h"
#include "prism/prism_reference.h"
#include "prism_test_support.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kaleidra {
namespace {

using prism_testing::first_difference;
using prism_testing::marked_screen;
using prism_testing::marker_pixel;

// Row boundaries 0 = b0 < b1 < ... < bn = height: n complementary bands.
using Bands = std::vector<int>;

// 1 to 6 bands cut at random rows; with a row given, one of them is that row alone.
Bands random_bands(std::mt19937_64& gen, int height, int one_row = -1) {
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<int> row(1, height - 1);
  Bands cuts{0, height};
  const int n = count(gen);
  if (one_row >= 0) {
    cuts.push_back(one_row);
    cuts.push_back(one_row + 1);
  }
  while (static_cast<int>(cuts.size()) < n + 1) cuts.push_back(row(gen));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// A view of the screen's pixels that may draw on rows begin..end-1 only.
Surface band_view(Surface& screen, int begin, int end) {
  Surface view = Surface::wrap(screen.data(), screen.width(), screen.height(), screen.pitch(), screen.has_alpha());
  view.set_row_window(begin, end);
  return view;
}

// "" when rows y0..y1-1 of both are the same, else where they first differ.
std::string rows_difference(const Surface& a, const Surface& b, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.row(y)[x] != b.row(y)[x]) {
        std::ostringstream text;
        text << "(" << x << ", " << y << "): " << prism_testing::pixel_text(a.row(y)[x]) << " vs "
             << prism_testing::pixel_text(b.row(y)[x]);
        return text.str();
      }
  return "";
}

// A row of the screen that a drawn face of the plan covers, or -1.
int row_through_a_face(const PrismPlan& plan, int height, std::mt19937_64& gen) {
  for (const PlannedFace& f : plan.faces) {
    if (!f.drawn) continue;
    const long long lo = std::max<long long>(0, f.box.y);
    const long long hi = std::min<long long>(height, static_cast<long long>(f.box.y) + f.box.h);
    if (lo >= hi) continue;
    return static_cast<int>(lo + static_cast<long long>(gen() % static_cast<std::uint64_t>(hi - lo)));
  }
  return -1;
}

// The frame drawn whole over `before`, then the same draws made again by prepare_draw, ready
// to be painted in bands. Returns the whole picture.
Surface draw_whole_and_prepare(HeptagonalPrism& prism, const Surface& before, const prism_testing::RandomFrame& f) {
  Surface whole(before);
  rng().seed(f.seed);
  prism.draw(whole, f.pos, f.angle, f.time_value);
  rng().seed(f.seed);
  prism.prepare_draw(f.pos, f.angle, f.time_value);
  return whole;
}

struct Display {
  int width;
  int height;
  int frames;
};

class BandedPaint : public prism_testing::ViewMetricsTest, public ::testing::WithParamInterface<Display> {};

TEST_P(BandedPaint, ComplementaryBandsGiveTheWholeDrawAndThePlainPath) {
  const Display d = GetParam();
  use_display(d.width, d.height);
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  // Frames follow each other on the same screens, as in the run: earlier frames show through.
  Surface whole(before), banded(before), plain(before);
  std::mt19937_64 poses(d.width * 104729 + d.height), cuts(d.height);
  std::array<PrismPaintScratch, 8> scratch;
  int one_row_bands_on_faces = 0, frames_clipped = 0, bands_painted = 0;
  for (int i = 0; i < d.frames; ++i) {
    const auto [pos, angle, time_value, seed] = prism_testing::random_frame(poses, i);
    SCOPED_TRACE(testing::Message() << "frame " << i << " pos " << pos[0] << "," << pos[1] << "," << pos[2] << " angle "
                                    << angle[0] << "," << angle[1] << "," << angle[2] << " time " << time_value
                                    << " seed " << seed);
    rng().seed(seed);
    prism.draw(whole, pos, angle, time_value);
    const double next_after_draw = rng().random();
    rng().seed(seed);
    draw_reference(prism, plain, pos, angle, time_value);

    const PrismPlan plan = prism.plan_draw(pos, angle);
    const int one_row = i % 3 == 0 ? row_through_a_face(plan, HEIGHT, cuts) : -1;
    one_row_bands_on_faces += one_row >= 0;
    for (const PlannedFace& f : plan.faces)
      if (f.drawn && (f.box.x < 0 || f.box.y < 0 || f.box.x + f.box.w > WIDTH || f.box.y + f.box.h > HEIGHT)) {
        ++frames_clipped;
        break;
      }
    const Bands bands = random_bands(cuts, HEIGHT, one_row);
    // Any order: no band depends on another.
    std::vector<std::size_t> order(bands.size() - 1);
    for (std::size_t b = 0; b < order.size(); ++b) order[b] = b;
    std::shuffle(order.begin(), order.end(), cuts);

    rng().seed(seed);
    prism.prepare_draw(pos, angle, time_value);
    const Random after_prepare = rng();
    for (const std::size_t b : order) {
      Surface view = band_view(banded, bands[b], bands[b + 1]);
      prism.paint(view, scratch[b]);
      ++bands_painted;
    }
    ASSERT_EQ(first_difference(banded, whole), "") << bands.size() - 1 << " bands";
    ASSERT_EQ(first_difference(banded, plain), "") << bands.size() - 1 << " bands";
    ASSERT_EQ(Random(after_prepare).random(), next_after_draw) << "prepare_draw made other draws than draw";
    ASSERT_EQ(rng().random(), next_after_draw) << "painting made random draws";
  }
  // The frames did exercise what they are meant to.
  EXPECT_GT(one_row_bands_on_faces, d.frames / 6);
  EXPECT_GT(frames_clipped, 0);
  EXPECT_GT(bands_painted, 2 * d.frames);
}

INSTANTIATE_TEST_SUITE_P(Displays, BandedPaint,
                         ::testing::Values(Display{1920, 1080, 20}, Display{641, 363, 90}, Display{1024, 1280, 20},
                                           Display{333, 200, 150}, Display{240, 160, 150}),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param.width << "x" << info.param.height;
                           return name.str();
                         });

class OneBand : public prism_testing::ViewMetricsTest {};

// Over a sentinel screen, a band's rows come out as in the whole draw and every other pixel
// keeps its sentinel: bands at the top and the bottom, single rows through faces, a band that
// cuts through the middle of the prism, and an empty one.
TEST_F(OneBand, ChangesNoPixelOutsideItsRows) {
  use_display(641, 363);
  HeptagonalPrism prism;
  const Surface sentinel = marked_screen(WIDTH, HEIGHT);
  std::mt19937_64 poses(5), rows(6);
  PrismPaintScratch scratch;
  int bands_that_changed_pixels = 0;
  for (int i = 0; i < 40; ++i) {
    const prism_testing::RandomFrame frame = prism_testing::random_frame(poses, i);
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const Surface whole = draw_whole_and_prepare(prism, sentinel, frame);
    const int face_row = row_through_a_face(prism.plan_draw(frame.pos, frame.angle), HEIGHT, rows);
    const int mid = HEIGHT / 2 + static_cast<int>(rows() % 40) - 20;
    std::vector<std::pair<int, int>> windows{{0, 1}, {0, mid}, {mid, HEIGHT}, {HEIGHT - 1, HEIGHT}, {mid, mid}};
    if (face_row >= 0) windows.push_back({face_row, face_row + 1});
    for (const auto& [begin, end] : windows) {
      SCOPED_TRACE(testing::Message() << "rows " << begin << ".." << end);
      Surface screen(sentinel);
      Surface view = band_view(screen, begin, end);
      prism.paint(view, scratch);
      ASSERT_EQ(rows_difference(screen, sentinel, 0, begin), "");
      ASSERT_EQ(rows_difference(screen, sentinel, std::max(begin, end), HEIGHT), "");
      ASSERT_EQ(rows_difference(screen, whole, begin, end), "");
      bands_that_changed_pixels += rows_difference(screen, sentinel, begin, end) != "";
    }
  }
  EXPECT_GT(bands_that_changed_pixels, 60);
}

#if defined(__unix__)
// Paints bands of frames onto `screen`, whose rows start on page boundaries, with every row
// outside the band read-only, so that any store to them ends the process. Exits 0 when every
// band came out as in the whole draw and enough of them painted something.
[[noreturn]] void paint_over_read_only_rows(Surface& screen, void* memory, std::size_t bytes) {
  const Surface sentinel = marked_screen(WIDTH, HEIGHT);
  const std::size_t row_bytes = static_cast<std::size_t>(screen.pitch()) * 4;
  HeptagonalPrism prism;
  std::mt19937_64 poses(8), rows(9);
  PrismPaintScratch scratch;
  int painted_rows = 0;
  for (int i = 0; i < 30; ++i) {
    const prism_testing::RandomFrame frame = prism_testing::random_frame(poses, i);
    const Surface whole = draw_whole_and_prepare(prism, sentinel, frame);
    const int face_row = row_through_a_face(prism.plan_draw(frame.pos, frame.angle), HEIGHT, rows);
    std::vector<std::pair<int, int>> windows{{0, HEIGHT / 3}, {HEIGHT / 3, HEIGHT}};
    if (face_row >= 0) windows.push_back({face_row, face_row + 1});
    for (const auto& [begin, end] : windows) {
      mprotect(memory, bytes, PROT_READ | PROT_WRITE);
      for (int y = 0; y < HEIGHT; ++y) std::copy_n(sentinel.row(y), WIDTH, screen.row(y));
      mprotect(memory, bytes, PROT_READ);
      mprotect(screen.row(begin), static_cast<std::size_t>(end - begin) * row_bytes, PROT_READ | PROT_WRITE);
      Surface view = band_view(screen, begin, end);
      prism.paint(view, scratch);
      if (rows_difference(screen, whole, begin, end) != "") std::_Exit(2);
      if (rows_difference(screen, sentinel, begin, end) != "") painted_rows += end - begin;
    }
  }
  std::_Exit(painted_rows > 3 * HEIGHT ? 0 : 3);
}

// Rows outside the window are not written at all, not even with the value they hold.
TEST_F(OneBand, NeverStoresToARowOutsideItsWindow) {
  use_display(1000, 600);
  const int page_pixels = static_cast<int>(sysconf(_SC_PAGESIZE) / 4);
  const int pitch = (WIDTH + page_pixels - 1) / page_pixels * page_pixels;
  const std::size_t bytes = static_cast<std::size_t>(pitch) * 4 * static_cast<std::size_t>(HEIGHT);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Surface screen = Surface::wrap(static_cast<std::uint32_t*>(memory), WIDTH, HEIGHT, pitch, false);
  // In a child process, so that a store to a read-only row fails this test rather than the run.
  EXPECT_EXIT(paint_over_read_only_rows(screen, memory, bytes), ::testing::ExitedWithCode(0), "");
  munmap(memory, bytes);
}
#endif

// Two threads, each with its own view and scratch, paint the two halves of one screen at the
// same moment; the picture is draw's. Frames of the three presets turning as in the run, and
// random frames hanging over the edges; the cut runs through the middle or through a face.
TEST(PrismTwoThreads, PaintTwoHalvesAtOnce) {
  set_view_metrics(1280, 720);
  HeptagonalPrism prism;
  Surface whole(WIDTH, HEIGHT, false), banded(WIDTH, HEIGHT, false);
  std::array<PrismPaintScratch, 2> scratch;
  std::mt19937_64 poses(12), rows(13);
  std::vector<prism_testing::RandomFrame> frames;
  const CameraPose presets[3] = {
      {{0, 50, 700}, {0.2, 0.5, 0}}, {{0, -300, 600}, {0.8, 0.3, 0.1}}, {{200, 100, 650}, {0.4, 1.2, 0.3}}};
  for (CameraPose pose : presets) {
    for (int frame = 0; frame < 12; ++frame) {
      pose.camera_angle = {pose.camera_angle[0] + 0.014, pose.camera_angle[1] + 0.024, pose.camera_angle[2] + 0.008};
      frames.push_back({pose.camera_pos, pose.camera_angle, frame / 60.0, static_cast<std::uint64_t>(frame)});
    }
  }
  for (int i = 0; i < 12; ++i) frames.push_back(prism_testing::random_frame(poses, i));

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& [pos, angle, time_value, seed] = frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i);
    fill(whole, Rgba(BACKGROUND));
    fill(banded, Rgba(BACKGROUND));
    rng().seed(seed);
    prism.draw(whole, pos, angle, time_value);
    rng().seed(seed);
    prism.prepare_draw(pos, angle, time_value);
    const int face_row = row_through_a_face(prism.plan_draw(pos, angle), HEIGHT, rows);
    const int cut = i % 2 == 0 || face_row < 0 ? HEIGHT / 2 : face_row;

    std::latch start(2);
    auto paint_band = [&](int k, int begin, int end) {
      Surface view = band_view(banded, begin, end);
      start.arrive_and_wait();
      prism.paint(view, scratch[static_cast<std::size_t>(k)]);
    };
    std::thread top(paint_band, 0, 0, cut);
    std::thread bottom(paint_band, 1, cut, HEIGHT);
    top.join();
    bottom.join();
    ASSERT_EQ(first_difference(banded, whole), "") << "cut at row " << cut;
  }
  reset_view_metrics();
}

}  // namespace
}  // namespace kaleidra

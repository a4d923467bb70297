// draw_line through a row window: the rows of the window get exactly the pixels of the whole
// line and no other row is written at all, on every path (AVX2 rows and column groups, SSE2
// pairs, one slice at a time), so that two threads can draw the two halves of a frame at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <csetjmp>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "raster_test_util.h"

namespace kaleidra {
namespace {

const Rgba PAPER(12, 34, 56);

struct LineDraw {
  PointF a, b;
  int width;
};

std::ostream& operator<<(std::ostream& out, const LineDraw& d) {
  return out << d.a << " -> " << d.b << " width " << d.width;
}

// Thin shallow lines (the column groups), steep and wide ones (the rows), horizontal and
// vertical ones, zero-length ones, ends on whole and half pixels, just off the target and far
// beyond it.
LineDraw random_line(std::mt19937& gen, double w, double h) {
  std::uniform_real_distribution<double> unit(0.0, 1.0), angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> width(1, 12), kind(0, 9), end_kind(0, 4);
  PointF a{unit(gen) * (w + 30.0) - 15.0, unit(gen) * (h + 30.0) - 15.0};
  const double length = unit(gen) * (kind(gen) < 3 ? 3.0 * h : 40.0);
  const double t = angle(gen);
  LineDraw d{a, {a.x + length * std::cos(t), a.y + length * std::sin(t)}, width(gen)};
  switch (kind(gen)) {
    case 0:
    case 1:
    case 2: d.width = 1; break;  // thin: shallow ones go by columns
    case 3: d.b = PointF{d.b.x, d.a.y}; break;
    case 4: d.b = PointF{d.a.x, d.b.y}; break;
    case 5: d.b = d.a; break;
    default: break;
  }
  switch (end_kind(gen)) {
    case 0:
      d.a = PointF{std::round(d.a.x), std::round(d.a.y)};
      d.b = PointF{std::round(d.b.x), std::round(d.b.y)};
      break;
    case 1:
      d.a = PointF{std::floor(d.a.x) + 0.5, std::floor(d.a.y) + 0.5};
      d.b = PointF{std::floor(d.b.x) + 0.5, std::floor(d.b.y) + 0.5};
      break;
    case 2: d.b = PointF{d.a.x + (d.b.x - d.a.x) * 1e5, d.a.y + (d.b.y - d.a.y) * 1e5}; break;
    default: break;
  }
  return d;
}

struct Window {
  int begin, end;
};

// Empty ones (also begin past end), single rows, bands at the top and bottom edge, the whole
// target, and arbitrary bands.
Window random_window(std::mt19937& gen, int h) {
  std::uniform_int_distribution<int> row(0, h), kind(0, 9);
  const int r = row(gen);
  switch (kind(gen)) {
    case 0: return {r, r};
    case 1: return {r, r - 3};
    case 2: return {std::min(r, h - 1), std::min(r, h - 1) + 1};
    case 3: return {0, 1};
    case 4: return {h - 1, h};
    case 5: return {0, r};
    case 6: return {r, h};
    case 7: return {-5, h + 5};
    default: {
      const int q = row(gen);
      return {std::min(r, q), std::max(r, q)};
    }
  }
}

Rgba colour_of(int i) { return Rgba((i * 37 + 1) & 255, (i * 11 + 7) & 255, (i * 5 + 3) & 255); }

// Rows of `banded` inside its window must equal `whole`; rows outside must still be PAPER.
::testing::AssertionResult band_matches(const Surface& banded, const Surface& whole) {
  for (int y = 0; y < whole.height(); ++y) {
    const bool inside = y >= banded.row_begin() && y < banded.row_end();
    for (int x = 0; x < whole.width(); ++x) {
      const std::uint32_t want = inside ? whole.row(y)[x] : banded.pixel_value(PAPER);
      if (banded.row(y)[x] != want)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") " << (inside ? "inside" : "outside")
                                             << " the window [" << banded.row_begin() << ", " << banded.row_end()
                                             << "): " << std::hex << banded.row(y)[x] << " instead of " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

class DrawLineWindow : public testing::LineLanesTest {};

INSTANTIATE_TEST_SUITE_P(Lanes, DrawLineWindow, testing::all_line_lanes, testing::line_lanes_name);

// One line at a time through one window, on targets from tiny to screen-wide (odd sizes, and
// narrower than a group of eight columns).
TEST_P(DrawLineWindow, ALineThroughAWindowIsTheWholeLineOnTheWindowsRows) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1, 1}, {5, 9}, {8, 8}, {13, 31}, {97, 61}, {640, 37}};
  std::mt19937 gen(515);
  for (const Size& size : sizes) {
    Surface whole(size.w, size.h, false), banded(size.w, size.h, false);
    for (int n = 0; n < 3000; ++n) {
      const LineDraw d = random_line(gen, size.w, size.h);
      const Window win = random_window(gen, size.h);
      fill(whole, PAPER);
      fill(banded, PAPER);
      banded.set_row_window(win.begin, win.end);
      draw_line(whole, Rgba(250, 40, 7), d.a, d.b, d.width);
      draw_line(banded, Rgba(250, 40, 7), d.a, d.b, d.width);
      ASSERT_TRUE(band_matches(banded, whole)) << size.w << "x" << size.h << ": " << d;
      banded.clear_row_window();
    }
  }
}

// The plain slice-by-slice path keeps to the window the same way, so the two stay comparable
// on a banded target.
TEST_P(DrawLineWindow, TheSliceBySlicePathKeepsToTheWindowAlike) {
  std::mt19937 gen(616);
  Surface fast(97, 61, false), plain(97, 61, false);
  for (int n = 0; n < 4000; ++n) {
    const LineDraw d = random_line(gen, 97, 61);
    const Window win = random_window(gen, 61);
    fill(fast, PAPER);
    fill(plain, PAPER);
    fast.set_row_window(win.begin, win.end);
    plain.set_row_window(win.begin, win.end);
    draw_line(fast, Rgba(3, 200, 9), d.a, d.b, d.width);
    reference::draw_line_by_slices(plain, Rgba(3, 200, 9), d.a, d.b, d.width);
    ASSERT_TRUE(testing::same_pixels(fast, plain)) << d << ": " << testing::first_difference(fast, plain);
  }
}

// A frame of overlapping lines in distinct colours drawn through the top band and then, all of
// them again, through the bottom band: the same picture as drawing each line whole, so the
// order in which lines cover each other is kept on both sides of the split.
TEST_P(DrawLineWindow, TwoComplementaryBandsOneAfterTheOtherMakeTheWholePicture) {
  std::mt19937 gen(717);
  const int w = 331, h = 203;
  std::vector<LineDraw> lines;
  for (int i = 0; i < 1500; ++i) lines.push_back(random_line(gen, w, h));
  Surface whole(w, h, false);
  fill(whole, PAPER);
  for (std::size_t i = 0; i < lines.size(); ++i)
    draw_line(whole, colour_of(static_cast<int>(i)), lines[i].a, lines[i].b, lines[i].width);
  for (const int split : {0, 1, 2, 7, 8, 100, 101, h / 2, h - 1, h}) {
    Surface banded(w, h, false);
    fill(banded, PAPER);
    for (const Window band : {Window{0, split}, Window{split, h}}) {
      banded.set_row_window(band.begin, band.end);
      for (std::size_t i = 0; i < lines.size(); ++i)
        draw_line(banded, colour_of(static_cast<int>(i)), lines[i].a, lines[i].b, lines[i].width);
    }
    EXPECT_TRUE(testing::same_pixels(banded, whole)) << "split at " << split << ": " << testing::first_difference(banded, whole);
  }
}

// Two threads drawing the same lines into the two halves of one surface at the same time.
TEST_P(DrawLineWindow, TwoThreadsDrawingTheTwoHalvesAtOnceMakeTheWholePicture) {
  std::mt19937 gen(818);
  const int w = 1920, h = 1080;
  std::vector<LineDraw> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(random_line(gen, w, h));
  Surface whole(w, h, false), shared(w, h, false);
  fill(whole, PAPER);
  fill(shared, PAPER);
  for (std::size_t i = 0; i < lines.size(); ++i)
    draw_line(whole, colour_of(static_cast<int>(i)), lines[i].a, lines[i].b, lines[i].width);
  auto draw_band = [&](int begin, int end) {
    Surface view = Surface::wrap(shared.data(), w, h, shared.pitch(), false);
    view.set_row_window(begin, end);
    for (std::size_t i = 0; i < lines.size(); ++i)
      draw_line(view, colour_of(static_cast<int>(i)), lines[i].a, lines[i].b, lines[i].width);
  };
  std::thread top(draw_band, 0, 541);
  std::thread bottom(draw_band, 541, h);
  top.join();
  bottom.join();
  EXPECT_TRUE(testing::same_pixels(shared, whole)) << testing::first_difference(shared, whole);
}

#if defined(__unix__)
// Rows outside the window live on read-only pages, so that any store to them faults, even one
// that writes back the value already there, or a full-width store reaching from a row of the
// window into the next one. A fault is caught and reported as the row it hit.
sigjmp_buf fault_jump;
volatile std::uintptr_t fault_address = 0;

void on_fault(int, siginfo_t* info, void*) {
  fault_address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  siglongjmp(fault_jump, 1);
}

// draw_line, or false when it wrote to a read-only page.
bool draw_without_fault(Surface& target, Rgba colour, const LineDraw& d) {
  if (sigsetjmp(fault_jump, 1) != 0) return false;
  draw_line(target, colour, d.a, d.b, d.width);
  return true;
}

class GuardedRows {
 public:
  // Each row exactly one page: a store past a row's end lands on the next row's page.
  explicit GuardedRows(int height) : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    bytes_ = page_ * static_cast<std::size_t>(height + 2);
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~GuardedRows() {
    if (base_) munmap(base_, bytes_);
  }
  bool ok() const { return base_ != nullptr; }
  int pitch() const { return static_cast<int>(page_ / 4); }
  std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(base_ + page_); }
  // Rows [begin, end) writable, every other page (one above and one below the surface too) read-only.
  void open_rows(int begin, int end) {
    mprotect(base_, bytes_, PROT_READ);
    if (begin < end) mprotect(base_ + page_ * (1 + begin), page_ * (end - begin), PROT_READ | PROT_WRITE);
  }
  void open_all() { mprotect(base_, bytes_, PROT_READ | PROT_WRITE); }
  // The surface row an address lies in (-1 for the page above, height for the one below).
  long row_of(std::uintptr_t address) const {
    return static_cast<long>((address - reinterpret_cast<std::uintptr_t>(base_)) / page_) - 1;
  }

 private:
  std::size_t page_;
  std::size_t bytes_ = 0;
  char* base_ = nullptr;
};

TEST_P(DrawLineWindow, NoStoreEverReachesARowOutsideTheWindow) {
  std::mt19937 gen(919);
  const int h = 48;
  GuardedRows memory(h);
  ASSERT_TRUE(memory.ok());
  struct sigaction action {}, old_segv {}, old_bus {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &old_segv);
  sigaction(SIGBUS, &action, &old_bus);
  // Rows as wide as the pitch (a store past the end is a store into the next row) and a little
  // narrower (the last group of eight columns moved left).
  for (const int w : {memory.pitch(), memory.pitch() - 5}) {
    Surface banded = Surface::wrap(memory.pixels(), w, h, memory.pitch(), false);
    Surface whole(w, h, false);
    for (int round = 0; round < 300; ++round) {
      const Window win = random_window(gen, h);
      memory.open_all();
      fill(banded, PAPER);
      fill(whole, PAPER);
      banded.set_row_window(win.begin, win.end);
      memory.open_rows(banded.row_begin(), banded.row_end());
      for (int k = 0; k < 12; ++k) {
        const LineDraw d = random_line(gen, w, h);
        draw_line(whole, colour_of(k), d.a, d.b, d.width);
        if (!draw_without_fault(banded, colour_of(k), d)) {
          memory.open_all();
          sigaction(SIGSEGV, &old_segv, nullptr);
          sigaction(SIGBUS, &old_bus, nullptr);
          FAIL() << "row " << memory.row_of(fault_address) << " written through the window [" << banded.row_begin()
                 << ", " << banded.row_end() << ") of a " << w << "x" << h << " target by " << d;
        }
      }
      memory.open_all();
      ASSERT_TRUE(band_matches(banded, whole)) << w << "x" << h;
    }
  }
  memory.open_all();
  sigaction(SIGSEGV, &old_segv, nullptr);
  sigaction(SIGBUS, &old_bus, nullptr);
}
#endif

}  // namespace
}  // namespace kaleidra

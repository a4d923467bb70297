// A frame reuses the memory of the frames before it: once the run has shown a stretch of
// poses, showing it again allocates nothing. Counted through the global operator new of this
// test program.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/random.h"
#include "core/view.h"
#include "prism/heptagonal_prism.h"

// Under AddressSanitizer the sanitizer's own operator new stays in place, with its checks.
#if defined(__SANITIZE_ADDRESS__)
#define KALEIDRA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALEIDRA_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef KALEIDRA_COUNT_ALLOCATIONS
#define KALEIDRA_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> allocations{0};
}  // namespace

#if KALEIDRA_COUNT_ALLOCATIONS
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new above takes its memory from malloc, so free is the match here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace kaleidra {
namespace {

TEST(PrismMemory, FramesAllocateNothingOnceWarm) {
  if (!KALEIDRA_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  set_view_metrics(1280, 720);
  HeptagonalPrism prism;
  Surface screen(WIDTH, HEIGHT, false);
  const CameraPose presets[3] = {{{0, 50, 700}, {0.2, 0.5, 0}}, {{0, -300, 600}, {0.8, 0.3, 0.1}},
                                 {{200, 100, 650}, {0.4, 1.2, 0.3}}};
  auto run = [&] {
    for (const CameraPose& preset : presets) {
      CameraPose pose = preset;
      for (int frame = 0; frame < 90; ++frame) {
        pose.camera_angle = {pose.camera_angle[0] + 0.014, pose.camera_angle[1] + 0.024, pose.camera_angle[2] + 0.008};
        prism.draw(screen, pose.camera_pos, pose.camera_angle, frame / 60.0);
      }
    }
  };
  rng().seed(1);
  run();
  const long before = allocations.load();
  rng().seed(1);
  run();
  EXPECT_EQ(allocations.load() - before, 0);
  reset_view_metrics();
}

// The same frames prepared once and painted in bands, each band with its own scratch, as the
// threads of a frame paint them: the bands' scratch, too, is reused once warm.
TEST(PrismMemory, BandedFramesAllocateNothingOnceWarm) {
  if (!KALEIDRA_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  set_view_metrics(1280, 720);
  HeptagonalPrism prism;
  Surface screen(WIDTH, HEIGHT, false);
  // Uneven bands, one of them a single row through the middle of the screen.
  const std::array<int, 6> cuts{0, 200, HEIGHT / 2, HEIGHT / 2 + 1, 530, HEIGHT};
  std::array<Surface, 5> views;
  for (std::size_t b = 0; b < views.size(); ++b) {
    views[b] = Surface::wrap(screen.data(), WIDTH, HEIGHT, screen.pitch(), false);
    views[b].set_row_window(cuts[b], cuts[b + 1]);
  }
  std::array<PrismPaintScratch, 5> scratch;
  const CameraPose presets[3] = {
      {{0, 50, 700}, {0.2, 0.5, 0}}, {{0, -300, 600}, {0.8, 0.3, 0.1}}, {{200, 100, 650}, {0.4, 1.2, 0.3}}};
  auto run = [&] {
    for (const CameraPose& preset : presets) {
      CameraPose pose = preset;
      for (int frame = 0; frame < 90; ++frame) {
        pose.camera_angle = {pose.camera_angle[0] + 0.014, pose.camera_angle[1] + 0.024, pose.camera_angle[2] + 0.008};
        prism.prepare_draw(pose.camera_pos, pose.camera_angle, frame / 60.0);
        for (std::size_t b = 0; b < views.size(); ++b) prism.paint(views[b], scratch[b]);
      }
    }
  };
  rng().seed(1);
  const long cold = allocations.load();
  run();
  // The first run is what fills the bands' scratch: the count does see the painting.
  EXPECT_GT(allocations.load() - cold, 0);
  const long before = allocations.load();
  rng().seed(1);
  run();
  EXPECT_EQ(allocations.load() - before, 0);
  reset_view_metrics();
}

}  // namespace
}  // namespace kaleidra

// The frame's hot path allocates nothing once the trails are full: every global allocation of
// this test program is counted while a frame runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "particle_test_util.h"
#include "particles/particle_drawing.h"
#include "particles/particle_reference.h"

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kaleidra {
namespace {

class AllocationTest : public testing::ParticleTest {};

TEST_F(AllocationTest, SteadyFramesAllocateNothing) {
  use_display(1280, 720);
  std::vector<MagicParticle> particles(25);
  Surface screen = testing::make_screen(1280, 720, BACKGROUND);
  // The rose keeps the longest trails; the sway draws a random number on every step.
  for (double time : {10.0, 60.0, 80.0}) {
    for (int frame = 0; frame < 130; ++frame)
      for (MagicParticle& p : particles) p.update(time);
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < 4; ++frame)
      for (MagicParticle& p : particles) {
        p.update(time);
        p.draw(screen);
      }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "at " << time;
  }
}

TEST_F(AllocationTest, AChangeOfFigureKeepsTheTrailStorage) {
  MagicParticle p;
  for (int i = 0; i < 130; ++i) p.update(60.0);
  allocations = 0;
  counting = true;
  for (int i = 0; i < 130; ++i) p.update(80.0);  // rose to torus knot and on
  for (int i = 0; i < 130; ++i) p.update(135.0);  // back to the sway
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

TEST_F(AllocationTest, TheReferencePathReusesItsScratchSurface) {
  use_display(640, 360);
  std::vector<MagicParticle> particles(25);
  Surface screen = testing::make_screen(640, 360, BACKGROUND);
  for (int frame = 0; frame < 130; ++frame)
    for (MagicParticle& p : particles) p.update(60.0);
  for (const MagicParticle& p : particles) draw_reference(p, screen);  // grows the scratch once
  allocations = 0;
  counting = true;
  for (const MagicParticle& p : particles) draw_reference(p, screen);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace kaleidra

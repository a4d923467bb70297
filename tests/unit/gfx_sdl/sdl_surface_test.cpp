// The window surface's present: which rectangles of a frame's changes reach SDL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "core/geometry.h"
#include "gfx/sdl/sdl_surface.h"

namespace kaleidra {
namespace {

struct ClipCase {
  const char* name;
  std::vector<Rect> changed;
  std::vector<SDL_Rect> expected;
};

bool same(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].w != b[i].w || a[i].h != b[i].h) return false;
  }
  return true;
}

// What a present hands SDL, through the form the present uses: its vector is kept from frame to
// frame, so it starts each call holding the last frame's rectangles.
std::vector<SDL_Rect> clipped(std::span<const Rect> changed, int width, int height) {
  std::vector<SDL_Rect> out = {{7, 7, 7, 7}, {8, 8, 8, 8}};
  clip_rects(changed, width, height, out);
  return out;
}

TEST(ClipRectsTest, ClipsToTheScreenAndDropsWhatIsLeftEmpty) {
  const int w = 640;
  const int h = 480;
  const std::vector<ClipCase> cases = {
      {"nothing given means all", {}, {{0, 0, 640, 480}}},
      {"inside stays", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
      {"over the left and top edges", {{-5, -6, 20, 20}}, {{0, 0, 15, 14}}},
      {"over the right and bottom edges", {{630, 470, 50, 50}}, {{630, 470, 10, 10}}},
      {"larger than the screen", {{-100, -100, 5000, 5000}}, {{0, 0, 640, 480}}},
      {"wholly outside", {{640, 0, 10, 10}, {0, -10, 10, 10}}, {}},
      {"empty and negative sizes", {{5, 5, 0, 10}, {5, 5, 10, -3}}, {}},
      // x + w would overflow int; the second one ends exactly at x = 0.
      {"far off without overflow", {{2147483000, 0, 2147483000, 10}, {-2147483647, 0, 2147483647, 10}}, {}},
      {"order kept", {{1, 1, 2, 2}, {-10, -10, 5, 5}, {3, 3, 1, 1}}, {{1, 1, 2, 2}, {3, 3, 1, 1}}},
  };
  for (const ClipCase& c : cases) {
    EXPECT_TRUE(same(clipped(c.changed, w, h), c.expected)) << c.name;
  }
}

TEST(ClipRectsTest, NothingOnAnEmptyScreen) {
  EXPECT_TRUE(clipped({}, 0, 480).empty());
  const std::vector<Rect> some = {{0, 0, 10, 10}};
  EXPECT_TRUE(clipped(some, 640, 0).empty());
}

}  // namespace
}  // namespace kaleidra

/*
 * Checks the pure helpers behind the SDL display, with no window or SDL start-up needed: two
 * parsers that turn text into a window position or a native window id, and the clipping of changed
 * rectangles to the screen. The parsers answer nullopt for text they refuse, so a caller can tell
 * that from a real value such as 0,0. Each table runs to its end even after a mismatch, and its
 * failure message names the row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gfx/sdl/sdl_env.h"
#include "gfx/sdl/sdl_surface.h"

namespace kaleidra {
namespace {

// Both int limits are valid coordinates, while one past the maximum is refused. The minimum is
// written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
TEST(WindowPosTest, ParsesOnlyTheExactDecimalForm) {
  struct Case {
    const char* text;
    std::optional<PointI> expected;
  };
  const Case cases[] = {
      {"1920,0", PointI{1920, 0}},
      {"4480,0", PointI{4480, 0}},
      {"100,200", PointI{100, 200}},
      {"0,0", PointI{0, 0}},
      // Displays left of or above the primary have negative desktop positions.
      {"-1280,-40", PointI{-1280, -40}},
      {"2147483647,-2147483648", PointI{2147483647, -2147483647 - 1}},
      {"", std::nullopt},
      {",", std::nullopt},
      {"1920", std::nullopt},
      {"1920,", std::nullopt},
      {",0", std::nullopt},
      {"1920,0,0", std::nullopt},
      {" 1920,0", std::nullopt},
      {"1920, 0", std::nullopt},
      {"1920,0 ", std::nullopt},
      {"+1920,0", std::nullopt},
      {"19x20,0", std::nullopt},
      {"0x10,0", std::nullopt},
      {"1e3,0", std::nullopt},
      {"1920.5,0", std::nullopt},
      {"centered", std::nullopt},
      {"--1,0", std::nullopt},
      // Out of int range: refused, not wrapped or clamped.
      {"2147483648,0", std::nullopt},
      {"0,99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_window_pos(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(WindowIdTest, AcceptsPositiveDecimalHandles) {
  EXPECT_EQ(parse_window_id("987"), std::optional<std::uintptr_t>(987));
  EXPECT_EQ(parse_window_id("2097154"), std::optional<std::uintptr_t>(2097154));
  // The largest handle is taken from the platform's own pointer width, so the upper bound is
  // tested on 32-bit and 64-bit builds alike.
  const std::uintptr_t max = std::numeric_limits<std::uintptr_t>::max();
  EXPECT_EQ(parse_window_id(std::to_string(max)), std::optional<std::uintptr_t>(max));
}

TEST(WindowIdTest, RefusesAnythingElse) {
  for (const char* text : {"", "0", "-5", "abc", "12abc", " 12", "12 ", "+12", "0x1f", "1.5", "99999999999999999999999"}) {
    EXPECT_EQ(parse_window_id(text), std::nullopt) << "text: \"" << text << "\"";
  }
}

struct ClipCase {
  const char* name;
  std::vector<Rect> changed;
  std::vector<SDL_Rect> expected;
};

// SDL_Rect is a plain C struct without operator==, so the fields are compared one by one. Sizes
// are compared first, which keeps b[i] in range; order matters, as the "order kept" case relies on
// it.
bool same(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].w != b[i].w || a[i].h != b[i].h) return false;
  }
  return true;
}

// Clipping moves the near edges and shortens the size to match: {-5, -6, 20, 20} ends at x 15 and
// y 14, leaving {0, 0, 15, 14}. A rectangle starting at x = 640 lies outside, since the last
// column is 639.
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
    EXPECT_TRUE(same(clip_rects(c.changed, w, h), c.expected)) << c.name;
  }
}

// An empty change list normally stands for the whole screen, but a screen without area must still
// give no rectangle, not one of zero width.
TEST(ClipRectsTest, NothingOnAnEmptyScreen) {
  EXPECT_TRUE(clip_rects({}, 0, 480).empty());
  const std::vector<Rect> some = {{0, 0, 10, 10}};
  EXPECT_TRUE(clip_rects(some, 640, 0).empty());
}

}  // namespace
}  // namespace kaleidra

// "SDL_VIDEO_WINDOW_POS" and "SDL_WINDOWID" as the display layer reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gfx/sdl/sdl_window_variables.h"

namespace kaleidra {
namespace {

// The whole text must be two decimal ints around one comma; a minus sign is allowed, but a plus
// sign, a blank or trailing text is not. Stopping at the first odd character would wrongly read
// "19x20,0" as 19.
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
    // Comparing optionals checks both outcomes at once: a refused text equals only nullopt, not a
    // point at 0,0.
    EXPECT_EQ(parse_window_pos(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

// The maximum goes through to_string and back, so a parser that went through a narrower or signed
// type would fail here.
TEST(WindowIdTest, AcceptsPositiveDecimalHandles) {
  EXPECT_EQ(parse_window_id("987"), std::optional<std::uintptr_t>(987));
  EXPECT_EQ(parse_window_id("2097154"), std::optional<std::uintptr_t>(2097154));
  const std::uintptr_t max = std::numeric_limits<std::uintptr_t>::max();
  EXPECT_EQ(parse_window_id(std::to_string(max)), std::optional<std::uintptr_t>(max));
}

// Zero is refused although it is a plain decimal number, and the 23-digit value is refused because
// it exceeds even a 64-bit uintptr_t. The quotes in the message make leading and trailing blanks
// visible.
TEST(WindowIdTest, RefusesAnythingElse) {
  for (const char* text : {"", "0", "-5", "abc", "12abc", " 12", "12 ", "+12", "0x1f", "1.5", "99999999999999999999999"}) {
    EXPECT_EQ(parse_window_id(text), std::nullopt) << "text: \"" << text << "\"";
  }
}

}  // namespace
}  // namespace kaleidra

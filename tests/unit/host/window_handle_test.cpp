#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/preview.h"

namespace kaleidra {
namespace {

struct HandleCase {
  std::optional<std::string> text;
  std::uint64_t expected;
};

std::ostream& operator<<(std::ostream& os, const HandleCase& c) {
  return os << (c.text ? "\"" + *c.text + "\"" : std::string("(none)")) << " -> " << c.expected;
}

class X11HandleText : public ::testing::TestWithParam<HandleCase> {};

TEST_P(X11HandleText, ReadsAsDecimalWindowId) {
  EXPECT_EQ(parse_window_handle(GetParam().text, X11_MAX_WINDOW_HANDLE), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, X11HandleText,
    ::testing::Values(
        // Plain numbers, leading zeros, the sign and blanks an integer reading allows.
        HandleCase{"987", 987}, HandleCase{"0042", 42}, HandleCase{"000000000000000000000000000042", 42},
        HandleCase{"+42", 42}, HandleCase{" 42", 42}, HandleCase{"42 ", 42}, HandleCase{"\t42\r\n", 42},
        HandleCase{" +42 ", 42}, HandleCase{"1", 1},
        // The widest X id; one more no longer fits the 32 bits an id has on the wire, and 2^32 + 42
        // must not come out as window 42.
        HandleCase{"4294967295", 4294967295u}, HandleCase{"4294967296", 0}, HandleCase{"4294967338", 0},
        HandleCase{"123456789012345678901234567890", 0}, HandleCase{"18446744073709551658", 0},
        // No handle at all, or zero or negative: no window.
        HandleCase{std::nullopt, 0}, HandleCase{"", 0}, HandleCase{"   ", 0}, HandleCase{"0", 0},
        HandleCase{"-0", 0}, HandleCase{"-5", 0}, HandleCase{"-4294967295", 0},
        // Not a decimal integer as a whole.
        HandleCase{"abc", 0}, HandleCase{"ab", 0}, HandleCase{"12:34", 0}, HandleCase{"12 34", 0},
        HandleCase{"42abc", 0}, HandleCase{"0x2a", 0}, HandleCase{"1e3", 0}, HandleCase{"1_000", 0},
        HandleCase{"4.0", 0}, HandleCase{"+", 0}, HandleCase{"-", 0}, HandleCase{"++42", 0},
        HandleCase{"+-42", 0}, HandleCase{"+ 42", 0}, HandleCase{std::string("4\0" "2", 3), 0},
        HandleCase{"\xD9\xA4\xD9\xA2", 0},      // Arabic-Indic digits four, two
        HandleCase{"\xEF\xBC\x94\xEF\xBC\x92", 0}  // full-width digits four, two
        ));

TEST(WindowsHandleText, TakesThePositiveHalfOfAPointer) {
  EXPECT_EQ(parse_window_handle("4294967296", WIN32_MAX_WINDOW_HANDLE), 4294967296u);
  EXPECT_EQ(parse_window_handle("9223372036854775807", WIN32_MAX_WINDOW_HANDLE), 9223372036854775807u);
  EXPECT_EQ(parse_window_handle("9223372036854775808", WIN32_MAX_WINDOW_HANDLE), 0u);
  // 2^64 + 41 would wrap to 41 in 64-bit arithmetic.
  EXPECT_EQ(parse_window_handle("18446744073709551657", WIN32_MAX_WINDOW_HANDLE), 0u);
  EXPECT_EQ(parse_window_handle("-5", WIN32_MAX_WINDOW_HANDLE), 0u);
}

TEST(HandleText, LimitIsInclusiveWhateverItIs) {
  for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{255},
                              std::uint64_t{1000}, ~std::uint64_t{0}}) {
    const std::string at = std::to_string(limit);
    EXPECT_EQ(parse_window_handle(at, limit), limit) << at;
    if (limit != ~std::uint64_t{0}) {
      const std::string above = std::to_string(limit + 1);
      EXPECT_EQ(parse_window_handle(above, limit), 0u) << above;
    }
    EXPECT_EQ(parse_window_handle(at + "0", limit), 0u) << at << "0";
  }
}

}  // namespace
}  // namespace kaleidra

// Hosting under xscreensaver: which values of XSCREENSAVER_WINDOW count as a window. How the
// full-screen run behaves inside the window the host hands over: tests/unit/app/run_xscreensaver_test.cpp.
#include "host/xscreensaver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace kaleidra {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::uint64_t> want;
};

TEST(ParseXScreensaverWindow, AcceptsHexAndDecimalIdsAndNothingElse) {
  const ParseCase cases[] = {
      {"0x400008", 0x400008},          // as xscreensaver writes it
      {"0X1f", 0x1f},                  // either case of prefix and digits
      {"0xAbC", 0xabc},
      {"4194312", 4194312},            // decimal
      {"00012", 12},                   // leading zeros are still decimal, not octal
      {"0x0000000000000010", 0x10},    // leading zeros do not count against the width
      {"0xFFFFFFFF", 0xFFFFFFFFu},     // the largest X resource id
      {"4294967295", 0xFFFFFFFFu},
      {"0x100000000", std::nullopt},   // would be truncated to window 0
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},  // would wrap a 64-bit value
      {"0", std::nullopt},             // None, no window
      {"0x0", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"x10", std::nullopt},
      {" 0x10", std::nullopt},
      {"0x10 ", std::nullopt},
      {"0x10\n", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {"0x-5", std::nullopt},
      {"12abc", std::nullopt},
      {"0x1g", std::nullopt},
      {"1e3", std::nullopt},
      {"0b101", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_xscreensaver_window(c.text), c.want) << "text '" << c.text << "'";
  }
}

}  // namespace
}  // namespace kaleidra

// Every answer a platform gives about whether the picture can be seen, and the verdict it
// makes: dark stops the pixel work, unknown draws as if seen.
#include "gfx/visibility.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/visibility_names.h"

namespace kaleidra {
namespace {

// One-letter names keep the expected verdicts in the tables below short enough to read as a
// column.
constexpr Visibility V = Visibility::visible;
constexpr Visibility D = Visibility::dark;
constexpr Visibility U = Visibility::unknown;

TEST(Visibility, DpmsLevels) {
  struct Case {
    const char* name;
    // The cases fill the answer in order: whether the extension is there, whether the query
    // succeeded, whether DPMS is enabled, and the level. A level counts only when the first three
    // are true; a missing extension or failed query gives unknown even though the level says off.
    DpmsAnswer answer;
    Visibility expected;
  };
  const Case cases[] = {
      {"on", {true, true, true, DpmsLevel::on}, V},
      {"standby", {true, true, true, DpmsLevel::standby}, D},
      {"suspend", {true, true, true, DpmsLevel::suspend}, D},
      {"off", {true, true, true, DpmsLevel::off}, D},
      {"a level the extension does not name", {true, true, true, DpmsLevel::other}, U},
      {"off while DPMS is disabled: the server never powers down", {true, true, false, DpmsLevel::off}, V},
      {"no extension (Xvfb, the dummy driver)", {false, false, false, DpmsLevel::off}, U},
      {"DPMSInfo failing", {true, false, true, DpmsLevel::off}, U},
  };
  for (const Case& c : cases) EXPECT_EQ(visibility_of(c.answer), c.expected) << c.name;
}

TEST(Visibility, ServerScreenSaver) {
  struct Case {
    const char* name;
    // The first two flags are again the extension and the query's success. The kind decides only
    // while the saver is on: blanked and internal are dark, but external stays unknown because the
    // window covering the screen may be this program's own.
    SaverAnswer answer;
    Visibility expected;
  };
  const Case cases[] = {
      {"off", {true, true, SaverState::off, SaverKind::blanked}, V},
      {"on, blanked", {true, true, SaverState::on, SaverKind::blanked}, D},
      {"on, the server's own pattern", {true, true, SaverState::on, SaverKind::internal}, D},
      {"on, a client's saver window (may be ours)", {true, true, SaverState::on, SaverKind::external}, U},
      {"disabled", {true, true, SaverState::disabled, SaverKind::blanked}, V},
      {"a state the extension does not name", {true, true, SaverState::other, SaverKind::blanked}, U},
      {"no extension", {false, false, SaverState::on, SaverKind::blanked}, U},
      {"XScreenSaverQueryInfo failing", {true, false, SaverState::on, SaverKind::blanked}, U},
  };
  for (const Case& c : cases) EXPECT_EQ(visibility_of(c.answer), c.expected) << c.name;
}

TEST(Visibility, Window) {
  // The third field is optional: with no report on obscuring, a window that is neither hidden nor
  // minimised counts as visible, not unknown.
  EXPECT_EQ(visibility_of(WindowAnswer{false, false, std::nullopt}), V);
  EXPECT_EQ(visibility_of(WindowAnswer{true, false, std::nullopt}), D) << "hidden";
  EXPECT_EQ(visibility_of(WindowAnswer{false, true, std::nullopt}), D) << "minimised";
  EXPECT_EQ(visibility_of(WindowAnswer{false, false, true}), D) << "fully obscured";
  EXPECT_EQ(visibility_of(WindowAnswer{false, false, false}), V) << "partly obscured or not at all";
  // A stale "not obscured" report must not outweigh the hidden flag.
  EXPECT_EQ(visibility_of(WindowAnswer{true, false, false}), D) << "hidden, whatever it last said";
}

TEST(Visibility, WindowsConsoleDisplayState) {
  EXPECT_EQ(visibility_of_console_display_state(0ul), D) << "off";
  EXPECT_EQ(visibility_of_console_display_state(1ul), V) << "on";
  // Dimmed still shows the picture, so only 0 may stop the drawing; unnamed values and a missing
  // notification give unknown, which keeps drawing.
  EXPECT_EQ(visibility_of_console_display_state(2ul), V) << "dimmed";
  EXPECT_EQ(visibility_of_console_display_state(3ul), U) << "a state Windows does not name";
  EXPECT_EQ(visibility_of_console_display_state(std::nullopt), U) << "no notification";
}

TEST(Visibility, DarkWinsThenVisible) {
  // The order here must match the rows and columns of the table, since both are indexed by the
  // same a and b.
  const Visibility all[] = {V, D, U};
  // Row: the first answer, column: the second.
  const Visibility table[3][3] = {
      {V, D, V},
      {D, D, D},
      {V, D, U},
  };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(combine(all[a], all[b]), table[a][b]) << testing::visibility_name(all[a]) << " + " << testing::visibility_name(all[b]);
}

}  // namespace
}  // namespace kaleidra

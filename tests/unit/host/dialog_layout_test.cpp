/*
 * Pins down the arithmetic that places the dialog on the screen and its four elements inside it,
 * using plain sizes so that no window or font is needed. Measured sizes go into layout_dialog,
 * which stacks them from top to bottom, centres each across the window and scales the spacing down
 * when the content leaves too little room. The last tests tie the shared element table to its
 * named entries. Expected values are exact pixels, so a change in rounding shows up here.
 */
#include <gtest/gtest.h>

#include <array>

#include "host/dialog_layout.h"

namespace kaleidra {
namespace {

struct CentreCase {
  Size screen;
  Size window;
  PointI expected;
};

class DialogCentring : public ::testing::TestWithParam<CentreCase> {};

// Screen and window are halved separately, then subtracted. For a 1024 wide screen and a 401 wide
// window that is 512 - 200 = 312, whereas halving the difference of 623 would give 311. A window
// larger than the screen gets a negative position, not one held at 0.
TEST_P(DialogCentring, HalvesRoundedDownEach) {
  EXPECT_EQ(centred_position(GetParam().screen, GetParam().window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogCentring,
                         ::testing::Values(CentreCase{{1920, 1080}, {400, 200}, {760, 440}},
                                           CentreCase{{1025, 769}, {400, 200}, {312, 284}},
                                           CentreCase{{1024, 768}, {401, 201}, {312, 284}},
                                           CentreCase{{1025, 769}, {401, 201}, {312, 284}},
                                           CentreCase{{3840, 2160}, {400, 200}, {1720, 980}},
                                           CentreCase{{300, 150}, {400, 200}, {-50, -25}},
                                           CentreCase{{301, 151}, {400, 200}, {-50, -25}}));

// Pixels are points * dpi / 72, rounded to nearest, with 96 dpi when none is given: 14 points at
// 120 dpi make 23.33, hence 23.
TEST(DialogFonts, PointsToPixels) {
  EXPECT_EQ(font_pixels(DIALOG_TITLE_FONT), 19);  // 18.67
  EXPECT_EQ(font_pixels(DIALOG_BODY_FONT), 13);   // 13.33
  EXPECT_EQ(font_pixels(DIALOG_TITLE_FONT, 120), 23);
  EXPECT_EQ(font_pixels(DIALOG_BODY_FONT, 144), 20);
  EXPECT_EQ(font_pixels(DIALOG_BODY_FONT, 72), 10);
}

// The text gains 24 px in width and 10 in height, and the width is then raised to at least 75.
// Text 51 wide lands exactly on that minimum; 52 is the first to exceed it.
TEST(DialogButton, PaddedAndNoNarrowerThanStandard) {
  EXPECT_EQ(dialog_button_size(Size{16, 15}), (Size{75, 25}));
  EXPECT_EQ(dialog_button_size(Size{51, 15}), (Size{75, 25}));
  EXPECT_EQ(dialog_button_size(Size{52, 15}), (Size{76, 25}));
  EXPECT_EQ(dialog_button_size(Size{100, 20}), (Size{124, 30}));
}

TEST(DialogLayout, RoomEnoughKeepsTheSpacingAsWanted) {
  // 40 px of content leave 160 for the 120 px of spacing wanted.
  const DialogLayout layout = layout_dialog({Size{100, 10}, Size{80, 10}, Size{60, 10}, Size{75, 10}});
  EXPECT_EQ(layout.spacing_scale, 1.0);
  EXPECT_TRUE(layout.fits);
  EXPECT_EQ(layout.boxes[0], (Rect{150, 20, 100, 10}));
  EXPECT_EQ(layout.boxes[1], (Rect{160, 60, 80, 10}));   // 20 below the first, 10 above this
  EXPECT_EQ(layout.boxes[2], (Rect{170, 90, 60, 10}));   // 10 and 10
  EXPECT_EQ(layout.boxes[3], (Rect{163, 130, 75, 10}));  // 10 and 20; free room stays at the bottom
}

TEST(DialogLayout, ExactFitUsesAllOfTheWindow) {
  const DialogLayout layout = layout_dialog({Size{10, 20}, Size{10, 20}, Size{10, 20}, Size{10, 20}});
  EXPECT_EQ(layout.spacing_scale, 1.0);
  EXPECT_EQ(layout.boxes[3].y + layout.boxes[3].h + 20, 200);
}

// Each top is the content above it plus the scaled sum of the spacing above it, rounded down only
// at the end. The third box gets 53 + 70 * 0.767 = 106.67, hence 106; rounding each gap by itself
// would let the errors add up.
TEST(DialogLayout, MeasuredFontsShrinkTheSpacingEvenlySoTheButtonShows) {
  // Liberation Sans at 19 px bold and 13 px, as measured under Xvfb: 108 px of content leave
  // 92 of the 120 px of spacing wanted.
  const DialogLayout layout = layout_dialog({Size{226, 23}, Size{272, 30}, Size{199, 30}, Size{75, 25}});
  EXPECT_DOUBLE_EQ(layout.spacing_scale, 92.0 / 120.0);
  EXPECT_TRUE(layout.fits);
  EXPECT_EQ(layout.boxes[0].y, 15);   // 20 * 0.767
  EXPECT_EQ(layout.boxes[1].y, 61);   // 23 + 38.3
  EXPECT_EQ(layout.boxes[2].y, 106);  // 53 + 53.7
  EXPECT_EQ(layout.boxes[3].y, 159);  // 83 + 76.7
  EXPECT_LE(layout.boxes[3].y + layout.boxes[3].h, 200);
  EXPECT_EQ(layout.boxes[3].x, 163);
}

// The totals run from 0 to 220, so the sweep covers both sides of the 200 px limit. A total of
// exactly 200 still fits, with no spacing left.
TEST(DialogLayout, EveryContentThatFitsShowsWholeAndInOrder) {
  for (int title = 0; title <= 60; title += 3) {
    for (int body = 0; body <= 60; body += 4) {
      for (int button = 0; button <= 40; button += 5) {
        const std::array<Size, 4> content{Size{300, title}, Size{300, body}, Size{300, body}, Size{75, button}};
        const int total = title + 2 * body + button;
        const DialogLayout layout = layout_dialog(content);
        ASSERT_EQ(layout.fits, total <= 200) << title << " " << body << " " << button;
        if (!layout.fits) continue;
        ASSERT_GE(layout.boxes[0].y, 0);
        for (std::size_t i = 1; i < 4; ++i) {
          ASSERT_GE(layout.boxes[i].y, layout.boxes[i - 1].y + layout.boxes[i - 1].h);
        }
        ASSERT_LE(layout.boxes[3].y + layout.boxes[3].h, 200) << title << " " << body << " " << button;
        // Shrinking keeps the proportions: the title's gap above stays twice the second label's.
        const int gap_above_title = layout.boxes[0].y;
        const int gap_between_labels = layout.boxes[2].y - (layout.boxes[1].y + layout.boxes[1].h);
        // Both gaps are 20 px before scaling. Each box top is rounded down separately, so the two
        // can differ by one pixel.
        ASSERT_NEAR(gap_above_title, gap_between_labels, 1.0) << title << " " << body << " " << button;
      }
    }
  }
}

// The content adds up to 210, so the boxes touch and the last one runs from 180 to 210, past the
// bottom edge. Sizes are kept, and fits reports the overflow.
TEST(DialogLayout, TooTallForTheWindowStacksWithoutSpacing) {
  const DialogLayout layout = layout_dialog({Size{10, 60}, Size{10, 60}, Size{10, 60}, Size{10, 30}});
  EXPECT_FALSE(layout.fits);
  EXPECT_EQ(layout.spacing_scale, 0.0);
  EXPECT_EQ(layout.boxes[0].y, 0);
  EXPECT_EQ(layout.boxes[3].y, 180);
}

TEST(DialogLayout, OddWidthsCentreByHalvesRoundedDown) {
  const DialogLayout layout = layout_dialog({Size{1, 10}, Size{399, 10}, Size{400, 10}, Size{401, 10}}, Size{401, 200});
  EXPECT_EQ(layout.boxes[0].x, 200);
  EXPECT_EQ(layout.boxes[1].x, 1);
  EXPECT_EQ(layout.boxes[2].x, 0);
  EXPECT_EQ(layout.boxes[3].x, 0);
}

// The parts are joined with nothing added, so a changed blank or heading must be changed in the
// full label too.
TEST(DialogElements, HeadingSplitsIntoEmojiBlankAndText) {
  const std::string joined = std::string(DIALOG_EMOJI) + std::string(DIALOG_EMOJI_GAP) + std::string(DIALOG_HEADING);
  EXPECT_EQ(joined, DIALOG_HEADING_LABEL.text);
}

// Both dialogs take the elements by these names; each must be the element it says, in its place.
TEST(DialogElements, NamedForWhatTheyAreTopToBottom) {
  struct Case {
    // A reference, not a copy, because the test compares this element's address with its slot in
    // DIALOG_ELEMENTS.
    const DialogElement& element;
    DialogElementKind kind;
    std::string_view starts;
    int points;
    bool bold;
  };
  const Case cases[] = {
      {DIALOG_HEADING_LABEL, DialogElementKind::label, DIALOG_EMOJI, 14, true},
      {DIALOG_ABOUT_LABEL, DialogElementKind::label, "This screensaver displays", 10, false},
      {DIALOG_NOTHING_LABEL, DialogElementKind::label, "No configuration options", 10, false},
      {DIALOG_OK_BUTTON, DialogElementKind::button, "OK", 10, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Comparing addresses proves that the name and the table slot are the same object; an equal
    // copy elsewhere would not pass.
    EXPECT_EQ(&c.element, &DIALOG_ELEMENTS[i]) << i;
    EXPECT_EQ(c.element.kind, c.kind) << i;
    EXPECT_TRUE(c.element.text.starts_with(c.starts)) << i << ": " << c.element.text;
    EXPECT_EQ(c.element.font.points, c.points) << i;
    EXPECT_EQ(c.element.font.bold, c.bold) << i;
  }
}

}  // namespace
}  // namespace kaleidra

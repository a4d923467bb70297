// What the settings dialog ("/c") shows and where: its title, size, texts, fonts and spacing,
// the centring on the screen and the stacking of its four elements. Every platform's dialog is
// built from this; only the toolkit calls that measure and show it differ.
#pragma once

#include <array>
#include <string_view>

#include "core/geometry.h"

namespace kaleidra {

inline constexpr std::string_view DIALOG_TITLE = "Kaleidra Screensaver Settings";
inline constexpr Size DIALOG_SIZE{400, 200};
// Point sizes become pixels at the desktop's standard resolution; the window's size is fixed in
// pixels, so fonts scaled to a higher resolution would no longer fit it.
inline constexpr int DIALOG_DPI = 96;

struct DialogFont {
  std::string_view family;
  int points = 0;
  bool bold = false;
};

inline constexpr DialogFont DIALOG_TITLE_FONT{"Arial", 14, true};
inline constexpr DialogFont DIALOG_BODY_FONT{"Arial", 10, false};

// Pixel height of a font at the given resolution, rounded to nearest (14 pt -> 19 px and
// 10 pt -> 13 px at 96 dpi, as Windows' MulDiv(points, dpi, 72) gives them).
int font_pixels(const DialogFont& font, int dpi = DIALOG_DPI);

enum class DialogElementKind { label, button };

struct DialogElement {
  DialogElementKind kind = DialogElementKind::label;
  std::string_view text;  // UTF-8; "\n" separates the lines of a label, each centred
  DialogFont font;
  int spacing = 0;  // free pixels wanted both above and below
};

// The palette that opens the first label. Toolkits without per-glyph font fallback set it in an
// emoji font of its own, beside DIALOG_HEADING in the label's font, or leave it out.
inline constexpr std::string_view DIALOG_EMOJI = "\xF0\x9F\x8E\xA8";  // U+1F3A8 ARTIST PALETTE
inline constexpr char32_t DIALOG_EMOJI_CODEPOINT = 0x1F3A8;
inline constexpr std::string_view DIALOG_HEADING = "Kaleidra Screensaver";
// Between the emoji and the heading: the width of one blank in the heading's font.
inline constexpr std::string_view DIALOG_EMOJI_GAP = " ";

inline constexpr std::array<DialogElement, 4> DIALOG_ELEMENTS{{
    {DialogElementKind::label, "\xF0\x9F\x8E\xA8 Kaleidra Screensaver", DIALOG_TITLE_FONT, 20},
    {DialogElementKind::label, "This screensaver displays a beautiful 3D prism\nwith magical particle effects.",
     DIALOG_BODY_FONT, 10},
    {DialogElementKind::label, "No configuration options available.\nEnjoy the mesmerizing visuals!", DIALOG_BODY_FONT,
     10},
    {DialogElementKind::button, "OK", DIALOG_BODY_FONT, 20},
}};

// The elements by what they are, top to bottom; each one's box in a DialogLayout has the same
// place as the element in DIALOG_ELEMENTS.
inline constexpr const DialogElement& DIALOG_HEADING_LABEL = DIALOG_ELEMENTS[0];
inline constexpr const DialogElement& DIALOG_ABOUT_LABEL = DIALOG_ELEMENTS[1];
inline constexpr const DialogElement& DIALOG_NOTHING_LABEL = DIALOG_ELEMENTS[2];
inline constexpr const DialogElement& DIALOG_OK_BUTTON = DIALOG_ELEMENTS[3];

// The push button around its text: padded, and no narrower than a standard dialog button.
inline constexpr int DIALOG_BUTTON_MIN_WIDTH = 75;
inline constexpr int DIALOG_BUTTON_PADDING_X = 12;
inline constexpr int DIALOG_BUTTON_PADDING_Y = 5;
Size dialog_button_size(Size text);

// Top-left corner that centres `window` on `screen`: half of each minus half of the other, each
// half rounded down.
PointI centred_position(Size screen, Size window);

struct DialogLayout {
  std::array<Rect, 4> boxes;  // element i's box inside the window, centred horizontally
  // The factor every spacing was multiplied by: 1 when the elements fit with the spacing as
  // wanted, less when it had to shrink so that nothing is cut off at the bottom.
  double spacing_scale = 1.0;
  // False only when the elements are taller than the window even without any spacing.
  bool fits = true;
};

// Stacks the elements top to bottom, each `content[i]` in size (the measured text of a label,
// the button's outer size). Where the wanted spacing would push the last element out of the
// window, all spacing shrinks by one common factor, so the proportions stay and everything shows.
DialogLayout layout_dialog(const std::array<Size, 4>& content, Size window = DIALOG_SIZE);

}  // namespace kaleidra

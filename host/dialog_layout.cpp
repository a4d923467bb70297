#include "host/dialog_layout.h"

#include <algorithm>
#include <cmath>

namespace kaleidra {

namespace {

int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

int font_pixels(const DialogFont& font, int dpi) {
  return static_cast<int>(std::lround(static_cast<double>(font.points) * dpi / 72.0));
}

Size dialog_button_size(Size text) {
  return Size{std::max(DIALOG_BUTTON_MIN_WIDTH, text.width + 2 * DIALOG_BUTTON_PADDING_X),
              text.height + 2 * DIALOG_BUTTON_PADDING_Y};
}

PointI centred_position(Size screen, Size window) {
  return PointI{floor_half(screen.width) - floor_half(window.width),
                floor_half(screen.height) - floor_half(window.height)};
}

DialogLayout layout_dialog(const std::array<Size, 4>& content, Size window) {
  int content_height = 0;
  int wanted_spacing = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    content_height += std::max(0, content[i].height);
    wanted_spacing += 2 * DIALOG_ELEMENTS[i].spacing;
  }

  DialogLayout layout;
  const int room = window.height - content_height;
  if (room < wanted_spacing) {
    layout.spacing_scale = room > 0 ? static_cast<double>(room) / wanted_spacing : 0.0;
    layout.fits = room >= 0;
  }

  // Spacing accumulates as a fraction and is rounded down only where an element starts, so the
  // rounding never adds up to more than the room there is.
  double spacing = 0.0;
  int above = 0;  // heights of the elements already placed
  for (std::size_t i = 0; i < content.size(); ++i) {
    const double gap = DIALOG_ELEMENTS[i].spacing * layout.spacing_scale;
    spacing += gap;
    const int height = std::max(0, content[i].height);
    const int width = std::max(0, content[i].width);
    layout.boxes[i] = Rect{floor_half(window.width) - floor_half(width),
                           above + static_cast<int>(std::floor(spacing + 1e-9)), width, height};
    above += height;
    spacing += gap;
  }
  return layout;
}

}  // namespace kaleidra

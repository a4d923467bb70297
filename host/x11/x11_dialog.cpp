// The settings dialog on X11, in FLTK 1.3. FLTK draws a label in one font and has no per-glyph
// fallback, so the heading's emoji gets a box of its own in a colour-emoji font, found through
// fontconfig; without such a font the heading is shown without it rather than as an empty box.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <optional>
#include <string>

#include "host/dialog_layout.h"
#include "host/modes.h"

namespace kaleidra {

namespace {

constexpr Fl_Font TITLE_FONT = FL_FREE_FONT;
constexpr Fl_Font BODY_FONT = FL_FREE_FONT + 1;
constexpr Fl_Font EMOJI_FONT = FL_FREE_FONT + 2;

// FLTK reads the first character of a font name as its style: ' ' regular, 'B' bold.
std::string fltk_font_name(const DialogFont& font) {
  std::string name;
  name.reserve(1 + std::string_view(font.family).size());
  name.push_back(font.bold ? 'B' : ' ');
  name.append(font.family);
  return name;
}

// The family of an installed font that has the glyph, colour fonts first; nullopt when none
// does. The family name is matched again by Xft when FLTK opens it, which lands on this font.
std::optional<std::string> emoji_family(char32_t codepoint) {
  if (FcInit() == FcFalse) return std::nullopt;
  std::optional<std::string> family;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (pattern != nullptr && wanted != nullptr) {
    FcCharSetAddChar(wanted, codepoint);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcCharSet* has = nullptr;
      FcChar8* name = nullptr;
      if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, codepoint) &&
          FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
        family = reinterpret_cast<const char*>(name);
      }
      FcPatternDestroy(match);
    }
  }
  if (wanted != nullptr) FcCharSetDestroy(wanted);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return family;
}

Size measure(const char* text, Fl_Font font, int pixels) {
  fl_font(font, pixels);
  int width = 0;
  int height = 0;
  fl_measure(text, width, height, 0);
  return Size{width, height};
}

Fl_Box* make_label(const Rect& box, const char* text, Fl_Font font, int pixels) {
  auto* label = new Fl_Box(box.x, box.y, box.w, box.h, text);
  label->box(FL_NO_BOX);
  label->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
  label->labelfont(font);
  label->labelsize(pixels);
  return label;
}

// A push button that Enter (either key) presses wherever the focus is, as a dialog's default
// button is; unlike FLTK's return button it shows only its text, centred.
class DefaultButton final : public Fl_Button {
 public:
  using Fl_Button::Fl_Button;

  int handle(int event) override {
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }
};

void close_dialog(Fl_Widget* widget, void*) {
  Fl_Window* window = widget->as_window();
  if (window == nullptr) window = widget->window();
  if (window != nullptr) window->hide();
}

}  // namespace

void show_config_dialog() {
  // FLTK ends the process when it cannot reach a display; without one there is simply no dialog.
  ::Display* connection = XOpenDisplay(nullptr);
  if (connection == nullptr) return;
  fl_open_display(connection);

  const int title_pixels = font_pixels(DIALOG_HEADING_LABEL.font);
  const int body_pixels = font_pixels(DIALOG_ABOUT_LABEL.font);

  const std::string title_font_name = fltk_font_name(DIALOG_HEADING_LABEL.font);
  const std::string body_font_name = fltk_font_name(DIALOG_ABOUT_LABEL.font);
  Fl::set_font(TITLE_FONT, title_font_name.c_str());
  Fl::set_font(BODY_FONT, body_font_name.c_str());
  const std::optional<std::string> emoji = emoji_family(DIALOG_EMOJI_CODEPOINT);
  const std::string emoji_font_name = emoji ? " " + *emoji : std::string();
  if (emoji) Fl::set_font(EMOJI_FONT, emoji_font_name.c_str());

  const std::string title(DIALOG_TITLE);
  auto* window = new Fl_Window(DIALOG_SIZE.width, DIALOG_SIZE.height, title.c_str());
  window->size_range(DIALOG_SIZE.width, DIALOG_SIZE.height, DIALOG_SIZE.width, DIALOG_SIZE.height);
  window->callback(close_dialog);
  window->xclass("kaleidra");

  int screen_x = 0;
  int screen_y = 0;
  int screen_w = 0;
  int screen_h = 0;
  Fl::screen_xywh(screen_x, screen_y, screen_w, screen_h, 0);
  const PointI corner = centred_position(Size{screen_w, screen_h}, Size{window->w(), window->h()});
  window->position(screen_x + corner.x, screen_y + corner.y);

  // The heading is one line: the emoji (when a font has it), a blank, the text; measured as one
  // so it is centred as a whole.
  const std::string heading_text(DIALOG_HEADING);
  const std::string gap_text(DIALOG_EMOJI_GAP);
  const std::string emoji_text(DIALOG_EMOJI);
  const Size text_size = measure(heading_text.c_str(), TITLE_FONT, title_pixels);
  Size emoji_size{0, 0};
  Size gap_size{0, 0};
  if (emoji) {
    emoji_size = measure(emoji_text.c_str(), EMOJI_FONT, title_pixels);
    gap_size = measure(gap_text.c_str(), TITLE_FONT, title_pixels);
  }
  const Size heading_size{emoji_size.width + gap_size.width + text_size.width,
                          std::max(emoji_size.height, text_size.height)};

  const std::string about_text(DIALOG_ABOUT_LABEL.text);
  const std::string nothing_text(DIALOG_NOTHING_LABEL.text);
  const std::string ok_text(DIALOG_OK_BUTTON.text);
  const Size about_size = measure(about_text.c_str(), BODY_FONT, body_pixels);
  const Size nothing_size = measure(nothing_text.c_str(), BODY_FONT, body_pixels);
  const Size button_size = dialog_button_size(measure(ok_text.c_str(), BODY_FONT, body_pixels));

  const DialogLayout layout = layout_dialog({heading_size, about_size, nothing_size, button_size});

  window->begin();
  const Rect& head = layout.boxes[0];
  if (emoji) {
    make_label(Rect{head.x, head.y, emoji_size.width, head.h}, emoji_text.c_str(), EMOJI_FONT, title_pixels);
  }
  make_label(Rect{head.x + emoji_size.width + gap_size.width, head.y, text_size.width, head.h}, heading_text.c_str(),
             TITLE_FONT, title_pixels);
  make_label(layout.boxes[1], about_text.c_str(), BODY_FONT, body_pixels);
  make_label(layout.boxes[2], nothing_text.c_str(), BODY_FONT, body_pixels);
  // The default button: Enter presses it, and Escape closes the window like its title bar.
  const Rect& button_box = layout.boxes[3];
  auto* button = new DefaultButton(button_box.x, button_box.y, button_box.w, button_box.h, ok_text.c_str());
  button->labelfont(BODY_FONT);
  button->labelsize(body_pixels);
  button->callback(close_dialog);
  window->end();

  // The look of a current desktop dialog rather than FLTK's 1990s default: light grey, with
  // rounded, shaded buttons.
  Fl::scheme("gtk+");
  Fl::background(240, 240, 240);
  window->show();
  Fl::run();

  // The title bar's close has already hidden it; deleting a hidden window is still fine.
  delete window;
  fl_close_display();
}

}  // namespace kaleidra

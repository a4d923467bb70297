// The settings dialog on Windows, in plain Win32: a fixed-size top-level window with static
// texts and a default push button, laid out from the shared dialog description. A native
// dialog needs no library in the .scr.
#pragma once

#include <array>
#include <string>

#include <windows.h>

namespace kaleidra {

// Control ids of the labels; the button is IDOK.
inline constexpr int DIALOG_HEADING_ID = 101;
inline constexpr int DIALOG_EMOJI_ID = 102;
inline constexpr int DIALOG_ABOUT_ID = 103;
inline constexpr int DIALOG_NOTHING_ID = 104;

std::wstring widen(std::string_view utf8);

class ConfigDialog {
 public:
  // Creates the window with all its controls, centred on the primary screen, not yet shown.
  // window() is nullptr when that failed.
  ConfigDialog();
  ~ConfigDialog();
  ConfigDialog(const ConfigDialog&) = delete;
  ConfigDialog& operator=(const ConfigDialog&) = delete;

  HWND window() const { return window_; }
  // Shows the window and runs its modal loop until OK, Enter, Escape or the title bar's close
  // ends it.
  void run();

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  HFONT title_font_ = nullptr;
  HFONT body_font_ = nullptr;
  HFONT emoji_font_ = nullptr;
};

}  // namespace kaleidra

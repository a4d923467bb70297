#include "host/win32/win32_dialog.h"

#include <algorithm>
#include <string_view>

#include "host/dialog_layout.h"
#include "host/modes.h"
#include "host/win32/win32_window_class.h"

namespace kaleidra {

namespace {

constexpr wchar_t DIALOG_CLASS[] = L"KaleidraSettings";
// Windows' own colour emoji font; where it is missing the heading goes without the emoji, as
// Arial has no glyph for it and GDI would draw an empty box.
constexpr wchar_t EMOJI_FACE[] = L"Segoe UI Emoji";

// A fixed frame: caption and close box, no sizing border, no maximise box.
constexpr DWORD DIALOG_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DIALOG_EX_STYLE = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

HFONT create_font(const std::wstring& face, const DialogFont& font) {
  // A negative height asks for the character height, which is what a point size means.
  return CreateFontW(-font_pixels(font), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face.c_str());
}

int CALLBACK note_family(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool font_installed(const wchar_t* face) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, note_family, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The size DrawText gives the text in this font, line by line, as a static control draws it.
Size measure(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return Size{};
  HGDIOBJ previous = SelectObject(dc, font);
  RECT box{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX | DT_CENTER);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return Size{static_cast<int>(box.right - box.left), static_cast<int>(box.bottom - box.top)};
}

HWND add_control(HWND parent, const wchar_t* control_class, const std::wstring& text, DWORD style, const Rect& box,
                 int id, HFONT font) {
  HWND control = CreateWindowExW(0, control_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, box.x, box.y, box.w,
                                 box.h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), this_module(),
                                 nullptr);
  if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

ConfigDialog::ConfigDialog() {
  if (!register_window_class(DIALOG_CLASS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) return;

  // The size is the client area's, as the Linux dialog's is; the frame comes on top of it.
  RECT frame{0, 0, DIALOG_SIZE.width, DIALOG_SIZE.height};
  AdjustWindowRectEx(&frame, DIALOG_STYLE, FALSE, DIALOG_EX_STYLE);
  const Size outer{static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top)};
  const Size screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const PointI corner = centred_position(screen, outer);

  const std::wstring title = widen(DIALOG_TITLE);
  window_ = CreateWindowExW(DIALOG_EX_STYLE, DIALOG_CLASS, title.c_str(), DIALOG_STYLE, corner.x, corner.y,
                            outer.width, outer.height, nullptr, nullptr, this_module(), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ConfigDialog::procedure));

  // The frame a window manager or theme draws may differ from what AdjustWindowRectEx says;
  // what counts is the client area, so correct the outer size until it is 400 x 200 inside.
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = DIALOG_SIZE.width - static_cast<int>(client.right);
  const int dy = DIALOG_SIZE.height - static_cast<int>(client.bottom);
  if (dx != 0 || dy != 0) {
    const Size corrected{outer.width + dx, outer.height + dy};
    const PointI recentred = centred_position(screen, corrected);
    SetWindowPos(window_, nullptr, recentred.x, recentred.y, corrected.width, corrected.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const std::wstring face = widen(DIALOG_HEADING_LABEL.font.family);
  title_font_ = create_font(face, DIALOG_HEADING_LABEL.font);
  body_font_ = create_font(widen(DIALOG_ABOUT_LABEL.font.family), DIALOG_ABOUT_LABEL.font);
  if (font_installed(EMOJI_FACE)) emoji_font_ = create_font(EMOJI_FACE, DIALOG_HEADING_LABEL.font);

  // The heading is one line, the emoji (when a font has it), a blank and the text, measured
  // as a whole so the whole is centred.
  const std::wstring heading_text = widen(DIALOG_HEADING);
  const std::wstring emoji_text = widen(DIALOG_EMOJI);
  const Size text_size = measure(window_, title_font_, heading_text);
  Size emoji_size{};
  Size gap_size{};
  if (emoji_font_ != nullptr) {
    emoji_size = measure(window_, emoji_font_, emoji_text);
    gap_size = measure(window_, title_font_, widen(DIALOG_EMOJI_GAP));
  }
  const Size heading_size{emoji_size.width + gap_size.width + text_size.width,
                          (std::max)(emoji_size.height, text_size.height)};

  // Static controls break lines at "\r\n"; the description separates them with "\n".
  auto with_crlf = [](std::string_view text) {
    std::wstring wide = widen(text);
    std::wstring out;
    for (wchar_t c : wide) {
      if (c == L'\n') out += L'\r';
      out += c;
    }
    return out;
  };
  const std::wstring about_text = with_crlf(DIALOG_ABOUT_LABEL.text);
  const std::wstring nothing_text = with_crlf(DIALOG_NOTHING_LABEL.text);
  const std::wstring ok_text = widen(DIALOG_OK_BUTTON.text);
  const Size about_size = measure(window_, body_font_, about_text);
  const Size nothing_size = measure(window_, body_font_, nothing_text);
  const Size button_size = dialog_button_size(measure(window_, body_font_, ok_text));

  const DialogLayout layout = layout_dialog({heading_size, about_size, nothing_size, button_size});

  constexpr DWORD LABEL = SS_CENTER | SS_NOPREFIX;
  const Rect& head = layout.boxes[0];
  if (emoji_font_ != nullptr) {
    add_control(window_, L"STATIC", emoji_text, LABEL, Rect{head.x, head.y, emoji_size.width, head.h},
                DIALOG_EMOJI_ID, emoji_font_);
  }
  add_control(window_, L"STATIC", heading_text, LABEL,
              Rect{head.x + emoji_size.width + gap_size.width, head.y, text_size.width, head.h}, DIALOG_HEADING_ID,
              title_font_);
  add_control(window_, L"STATIC", about_text, LABEL, layout.boxes[1], DIALOG_ABOUT_ID, body_font_);
  add_control(window_, L"STATIC", nothing_text, LABEL, layout.boxes[2], DIALOG_NOTHING_ID, body_font_);
  add_control(window_, L"BUTTON", ok_text, BS_DEFPUSHBUTTON | WS_TABSTOP, layout.boxes[3], IDOK, body_font_);
}

ConfigDialog::~ConfigDialog() {
  // The title bar's close or the button may have destroyed it already; that is no error.
  if (window_ != nullptr && IsWindow(window_) != 0) DestroyWindow(window_);
  window_ = nullptr;
  for (HFONT font : {title_font_, body_font_, emoji_font_}) {
    if (font != nullptr) DeleteObject(font);
  }
}

LRESULT CALLBACK ConfigDialog::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // OK, Enter (the default button) and Escape (IDCANCEL from the dialog manager) all end it.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_ACTIVATE:
      // Give the button the focus whenever the dialog comes back, as a dialog box does.
      if (LOWORD(wparam) != WA_INACTIVE) {
        if (HWND button = GetDlgItem(hwnd, IDOK)) SetFocus(button);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void ConfigDialog::run() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  MSG message;
  while (IsWindow(window_) != 0) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    // The dialog manager's keyboard: Enter presses the default button, Escape cancels, Tab
    // moves between controls.
    if (IsDialogMessageW(window_, &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void show_config_dialog() {
  ConfigDialog dialog;
  dialog.run();
}

}  // namespace kaleidra

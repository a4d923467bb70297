// Checks of the Windows edges that need the real Win32 API, run under Wine by the Windows
// suite: one case per process, since DPI awareness can be set only once in a process.
//
//   win32_checks CASE            CASE is one of the names in CASES below
//   win32_checks resources PATH  the resources of the .scr at PATH (a Windows path)
//
// Prints one line per check ("ok ..." or "FAIL ...") and exits 1 when any check failed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/kernels.h"
#include "app/run.h"
#include "core/color.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/sdl/sdl_display.h"
#include "host/dialog_layout.h"
#include "host/dpi.h"
#include "host/modes.h"
#include "host/preview.h"
#include "host/win32/win32_dialog.h"
#include "host/win32/win32_dpi.h"
#include "host/win32/win32_host_window.h"
#include "tests/support/visibility_names.h"

using namespace kaleidra;

namespace {

// A failed check only adds to this count and its case goes on, so one run can report several
// failures; main turns any count above zero into exit code 1.
int failures = 0;

// The flush puts each line out at once, so the checks already made can still be read if a later
// Win32 call crashes or hangs the process.
void check(bool condition, const std::string& what) {
  std::printf("%s %s\n", condition ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!condition) ++failures;
}

std::string text_of(long long value) { return std::to_string(value); }

// Records which of the two calls were attempted and forwards to the real ones.
class RecordingDpiApi final : public DpiApi {
 public:
  explicit RecordingDpiApi(Win32DpiApi real) : real_(real) {}
  bool set_process_dpi_awareness(int awareness) override {
    awareness_asked = awareness;
    awareness_called = real_.set_process_dpi_awareness(awareness);
    return awareness_called;
  }
  bool set_process_dpi_aware() override {
    aware_tried = true;
    aware_called = real_.set_process_dpi_aware();
    return aware_called;
  }
  HRESULT awareness_result() const { return real_.last_awareness_result(); }
  // Stays -1 until the call is made. It is set before forwarding, so the value asked for is known
  // even where the library or entry does not exist.
  int awareness_asked = -1;
  bool awareness_called = false;
  // Records the attempt, whatever the real call then answers. The fallback checks look at this
  // one, because in the "dpi-missing-both" case the fallback is tried although its entry cannot be
  // found.
  bool aware_tried = false;
  bool aware_called = false;

 private:
  Win32DpiApi real_;
};

bool process_is_dpi_aware() {
  using IsProcessDPIAwareFn = BOOL(WINAPI*)();
  // Looked up at run time, and a missing entry counts as not aware. GetModuleHandleW takes no
  // reference on the library, so there is nothing to release. The step through void* avoids
  // compiler warnings about casting between unrelated function types.
  auto call = reinterpret_cast<IsProcessDPIAwareFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "IsProcessDPIAware")));
  return call != nullptr && call() != 0;
}

// The awareness shcore reports for this process (0 unaware, 1 system, 2 per monitor), or -1.
int shcore_awareness() {
  using GetProcessDpiAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);
  // The search is limited to the system directory, so a shcore.dll lying beside the program or in
  // the current directory is not picked up.
  HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shcore == nullptr) return -1;
  auto call = reinterpret_cast<GetProcessDpiAwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
  // A null process handle asks about the calling process. The value is returned only when the call
  // succeeded, so -1 stands for "could not be asked".
  int value = -1;
  if (call == nullptr || FAILED(call(nullptr, &value))) return -1;
  return value;
}

// Runs make_dpi_aware on the given library and entry names, where a name that does not exist plays
// a Windows without that function. With "KaleidraNoSuchEntry" as the first entry, expect_first is
// false and expect_fallback_tried is true. The awareness the process ends up with is printed, not
// checked.
void dpi_case(const wchar_t* shcore, const char* entry, const wchar_t* user32, const char* aware_entry,
              bool expect_first, bool expect_fallback_tried) {
  const bool aware_before = process_is_dpi_aware();
  RecordingDpiApi api{Win32DpiApi(shcore, entry, user32, aware_entry)};
  make_dpi_aware(api);
  check(api.awareness_asked == 2, "SetProcessDpiAwareness is asked for per-monitor awareness (2)");
  check(api.awareness_called == expect_first,
        std::string("SetProcessDpiAwareness ") + (expect_first ? "is called" : "cannot be called"));
  check(api.aware_tried == expect_fallback_tried,
        std::string("SetProcessDPIAware ") + (expect_fallback_tried ? "is tried" : "is not tried"));
  // Wine fixes every process's awareness before it starts, so the calls change nothing there and
  // SetProcessDpiAwareness answers E_ACCESSDENIED; that answer must not lead to the fallback.
  if (expect_first) {
    std::printf("info SetProcessDpiAwareness answered 0x%08lx\n", static_cast<unsigned long>(api.awareness_result()));
  }
  std::printf("info aware before %d, after %d, shcore awareness %d\n", aware_before, process_is_dpi_aware(),
              shcore_awareness());
}

LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A WS_POPUP window without border or caption has a client area of exactly width x height, which
// the size checks rely on. A second call in the same process fails to register the class again and
// uses the one already there. The window belongs to the calling thread, which has to pump its
// messages.
HWND make_popup(int width, int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = plain_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"KaleidraCheckHost";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"host", WS_POPUP | WS_VISIBLE, 30, 30, width, height, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

// The unsigned uintptr_t in between makes a 32-bit pointer widen with zeros instead of a copied
// sign bit.
std::uint64_t handle_of(HWND hwnd) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd)); }

// Dispatches the calling thread's messages for at least the given time, and goes through the queue
// once even for 0. The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0
// to 0x10 is 32 ms.
void pump(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Sleeps until a message arrives or 10 ms have passed, so the loop neither spins nor overruns
    // its time by much.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount() - start < milliseconds);
}

void host_window_case() {
  Win32HostWindow host;
  HWND window = make_popup(123, 45);
  check(window != nullptr, "a host window is made");
  ClientRect rect;
  const auto result = host.get_client_rect(handle_of(window), rect);
  // The answer has two layers: an empty optional when the function could not be called at all,
  // otherwise the function's own success or failure. The destroyed window below needs the second
  // kind of failure, not the first.
  check(result.has_value() && *result, "GetClientRect succeeds on a live window");
  check(rect.left == 0 && rect.top == 0 && rect.right == 123 && rect.bottom == 45,
        "its client rectangle is 0,0 - 123,45 (got " + text_of(rect.right) + "," + text_of(rect.bottom) + ")");
  check(host.is_window(handle_of(window)), "IsWindow is true while it exists");
  // Each side is raised to 50 on its own, so 123 stays and 45 becomes 50. The narrow window below
  // tests the other side, where 10 becomes 50 and 300 stays.
  const Size size = preview_display_size(host, handle_of(window));
  check(size == Size{123, 50}, "a 123 x 45 client gives a 123 x 50 display");

  HWND narrow = make_popup(10, 300);
  check(preview_display_size(host, handle_of(narrow)) == Size{50, 300}, "a 10 x 300 client gives a 50 x 300 display");
  DestroyWindow(narrow);

  DestroyWindow(window);
  pump(50);
  check(!host.is_window(handle_of(window)), "IsWindow is false once it is destroyed");
  // A fresh rectangle, so that the zeros checked below cannot be confused with values left from
  // the live window.
  ClientRect stale;
  const auto stale_result = host.get_client_rect(handle_of(window), stale);
  check(stale_result.has_value() && !*stale_result, "GetClientRect fails on a destroyed window, and can be called");
  check(stale.left == 0 && stale.top == 0 && stale.right == 0 && stale.bottom == 0, "the rectangle keeps its zeros");
  check(preview_display_size(host, handle_of(window)) == Size{50, 50}, "a destroyed window gives a 50 x 50 display");
}

// `out` carries the address of the caller's HWND. Returning FALSE ends the enumeration at the
// first child; with no child the callback is not run and the caller's null stays, which
// preview_case polls on.
BOOL CALLBACK first_child(HWND child, LPARAM out) {
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

// The whole preview mode in this process: a host window owned by a second thread, the mode on
// this one. Unlike a child of another process's window under Wine, this one is on screen and
// its pixels can be read back.
void preview_case(int width, int height) {
  // The host thread fills in these variables and this thread reads them at fixed points only:
  // `host` after `ready` is signalled, the others after join(). A read placed earlier would race
  // with the host thread.
  HWND host = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND child = nullptr;
  RECT child_rect{};
  int pixels_checked = 0;
  int pixels_background = 0;
  COLORREF odd = 0;
  bool child_is_child = false;
  double destroyed_at = 0.0;
  const auto clock_start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_start).count(); };

  std::thread host_thread([&] {
    host = make_popup(width, height);
    SetEvent(ready);
    const DWORD start = GetTickCount();
    // Gives up after 20 seconds. The host window is destroyed below in either case, since its end
    // is what the preview mode on the other thread waits for; a child that never came then fails
    // the first check.
    while (child == nullptr && GetTickCount() - start < 20000) {
      pump(50);
      EnumChildWindows(host, first_child, reinterpret_cast<LPARAM>(&child));
    }
    if (child != nullptr) {
      pump(1000);  // the display opens and paints once
      GetClientRect(child, &child_rect);
      // For a popup window GetParent answers the owner, so the parent alone does not prove a child
      // window and the WS_CHILD style is tested as well.
      child_is_child = (GetWindowLongW(child, GWL_STYLE) & WS_CHILD) != 0 && GetParent(child) == host;
      HDC dc = GetDC(child);
      // Only what the host's client area lets show can be read back.
      const int visible_w = child_rect.right < width ? child_rect.right : width;
      const int visible_h = child_rect.bottom < height ? child_rect.bottom : height;
      // A grid is enough and keeps the slow GetPixel calls few: a visible area of 320 x 240 gives
      // 107 columns by 35 rows, 3745 samples, and one of 10 x 300 gives 4 by 43, 172 samples.
      for (int y = 0; y < visible_h; y += 7) {
        for (int x = 0; x < visible_w; x += 3) {
          const COLORREF pixel = GetPixel(dc, x, y);
          ++pixels_checked;
          if (pixel == RGB(BACKGROUND.r, BACKGROUND.g, BACKGROUND.b)) {
            ++pixels_background;
          } else {
            // Keeps the last pixel that differed, for the failure message. A COLORREF has red in
            // its lowest byte, so the printed number does not read as RRGGBB.
            odd = pixel;
          }
        }
      }
      ReleaseDC(child, dc);
    }
    // Taken before the call, so that the delay measured up to the mode's end includes the
    // destruction itself and returned_at can be compared with the moment it began.
    destroyed_at = seconds();
    DestroyWindow(host);
    std::printf("figure host-destroy-call %.3f s\n", seconds() - destroyed_at);
    pump(500);
  });

  // The host's handle exists only once its thread has made the window, and the mode below needs it
  // as decimal text.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  // Blocks this thread until the mode ends, while the host thread finds the child, samples it and
  // destroys the host. That is why the host needs a thread of its own.
  run_preview_mode(std::to_string(handle_of(host)));
  const double returned_at = seconds();
  host_thread.join();

  check(child != nullptr, "the preview made a window inside the host's");
  check(child_is_child, "it is a WS_CHILD of the host's window");
  // The display is at least 50 on a side, and the child is the display's size.
  const int want_w = width < 50 ? 50 : width;
  const int want_h = height < 50 ? 50 : height;
  check(child_rect.right == want_w && child_rect.bottom == want_h,
        "it covers the host's " + text_of(width) + " x " + text_of(height) + " client area at " + text_of(want_w) +
            " x " + text_of(want_h) + " (got " +
            text_of(child_rect.right) + " x " + text_of(child_rect.bottom) + ")");
  // The count must be above zero, or a run that sampled nothing would pass with 0 equal to 0.
  check(pixels_checked > 0 && pixels_background == pixels_checked,
        "every sampled pixel is BACKGROUND (" + text_of(pixels_background) + " of " + text_of(pixels_checked) +
            ", other " + text_of(static_cast<long long>(odd)) + ")");
  check(child == nullptr || IsWindow(child) == 0, "the child is gone with the host's window");
  check(returned_at >= destroyed_at, "the mode ends only after the host's window is destroyed");
  std::printf("figure preview-exit-after-destroy %.3f s\n", returned_at - destroyed_at);
  check(returned_at - destroyed_at < 2.0, "the mode ends soon after the host's window is destroyed");
}

// Reads at most 511 characters and cuts off longer texts. The buffer starts as zeros, so a window
// without text, or a failed call, gives an empty string.
std::wstring window_text(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

// GetWindowRect answers in screen coordinates. MapWindowPoints takes the RECT as two points, hence
// the count of 2, and moves them from the screen (the null window) to the parent's client area, in
// which the layout checks are written.
RECT rect_in_parent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void check_font(HWND control, const char* name, int pixels, bool bold) {
  // A control still using the system font answers null here. `has` is then false and all three
  // checks fail, without reading a LOGFONTW that was never filled.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW logfont{};
  const bool has = font != nullptr && GetObjectW(font, sizeof(logfont), &logfont) == sizeof(logfont);
  check(has && std::wstring(logfont.lfFaceName) == L"Arial", std::string(name) + " is set in a font named Arial");
  // A negative lfHeight asks for the character height, a positive one for the taller cell height.
  // A 19 px font must therefore hold -19, and +19 fails.
  check(has && logfont.lfHeight == -pixels,
        std::string(name) + " font is " + text_of(pixels) + " px high (" + text_of(has ? -logfont.lfHeight : 0) + ")");
  check(has && (logfont.lfWeight >= FW_BOLD) == bold, std::string(name) + (bold ? " is bold" : " is regular"));
}

// Builds the dialog and reads it back through Win32 calls, comparing it with texts and sizes
// written out here. It returns early when the window or one of the four main controls is missing,
// since the later checks would work on null handles.
void dialog_case() {
  ConfigDialog dialog;
  HWND window = dialog.window();
  check(window != nullptr, "the dialog window is made");
  if (window == nullptr) return;
  check(window_text(window) == L"Kaleidra Screensaver Settings", "its title is \"Kaleidra Screensaver Settings\"");
  RECT client{};
  GetClientRect(window, &client);
  check(client.right == 400 && client.bottom == 200,
        "its client area is 400 x 200 (got " + text_of(client.right) + " x " + text_of(client.bottom) + ")");
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  check((style & WS_THICKFRAME) == 0 && (style & WS_MAXIMIZEBOX) == 0, "it cannot be resized or maximised");
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so it is compared as a whole; a test
  // for non-zero would accept a window with only a border.
  check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0, "it has a title bar with a close box");

  RECT outer{};
  GetWindowRect(window, &outer);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  // Centred by the outer size, title bar and frame included, and not by the 400 x 200 client area.
  const PointI expected = centred_position(Size{screen_w, screen_h},
                                           Size{static_cast<int>(outer.right - outer.left),
                                                static_cast<int>(outer.bottom - outer.top)});
  check(outer.left == expected.x && outer.top == expected.y,
        "it is centred on the " + text_of(screen_w) + " x " + text_of(screen_h) + " screen at +" +
            text_of(expected.x) + "+" + text_of(expected.y) + " (got +" + text_of(outer.left) + "+" +
            text_of(outer.top) + ")");

  HWND heading = GetDlgItem(window, DIALOG_HEADING_ID);
  HWND about = GetDlgItem(window, DIALOG_ABOUT_ID);
  HWND nothing = GetDlgItem(window, DIALOG_NOTHING_ID);
  HWND ok = GetDlgItem(window, IDOK);
  check(heading && about && nothing && ok, "the three labels and the button exist");
  if (!(heading && about && nothing && ok)) return;
  check(window_text(heading) == L"Kaleidra Screensaver", "the heading says \"Kaleidra Screensaver\"");
  check(window_text(about) == L"This screensaver displays a beautiful 3D prism\r\nwith magical particle effects.",
        "the second label has its two lines");
  check(window_text(nothing) == L"No configuration options available.\r\nEnjoy the mesmerizing visuals!",
        "the third label has its two lines");
  check(window_text(ok) == L"OK", "the button says OK");
  // Button types are numbers in the low bits of the style, not separate flags, so the type is
  // masked out and compared. The label styles below are read in the same way.
  check((GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON, "OK is the default push button");
  for (HWND label : {heading, about, nothing}) {
    check((GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK) == SS_CENTER, "a label centres its lines");
  }
  check_font(heading, "the heading", 19, true);
  check_font(about, "the second label", 13, false);
  check_font(nothing, "the third label", 13, false);
  check_font(ok, "the button", 13, false);

  // Stacked top to bottom inside the window, each centred, nothing cut off; the gaps keep the
  // wanted proportions 20 : 10 : 10 : 20 (above and below each).
  HWND emoji = GetDlgItem(window, DIALOG_EMOJI_ID);
  RECT head_box = rect_in_parent(heading);
  // The emoji and the heading count as one row, so the row's box begins at the emoji's left edge.
  // Where there is no emoji control, the heading has to be centred by itself.
  if (emoji != nullptr) {
    const RECT emoji_box = rect_in_parent(emoji);
    head_box.left = emoji_box.left;
  }
  const RECT boxes[4] = {head_box, rect_in_parent(about), rect_in_parent(nothing), rect_in_parent(ok)};
  for (int i = 0; i < 4; ++i) {
    // Left plus right is twice the centre, which avoids halves: exactly 400 in a window 400 wide.
    // One either way allows for rounding, as with left 100 and right 299, which add up to 399.
    const int centre2 = static_cast<int>(boxes[i].left + boxes[i].right);
    check(centre2 >= 399 && centre2 <= 401,
          "element " + text_of(i + 1) + " is centred (left " + text_of(boxes[i].left) + ", right " +
              text_of(boxes[i].right) + ")");
    check(boxes[i].top >= 0 && boxes[i].bottom <= 200, "element " + text_of(i + 1) + " lies inside the window");
  }
  // The space above the first element, the three between neighbours and the one below the last.
  // Two elements that overlap give a negative gap, which the loop below reports on its own.
  const int gaps[5] = {static_cast<int>(boxes[0].top), static_cast<int>(boxes[1].top - boxes[0].bottom),
                       static_cast<int>(boxes[2].top - boxes[1].bottom),
                       static_cast<int>(boxes[3].top - boxes[2].bottom), static_cast<int>(200 - boxes[3].bottom)};
  std::printf("info gaps %d %d %d %d %d\n", gaps[0], gaps[1], gaps[2], gaps[3], gaps[4]);
  for (int i = 1; i < 4; ++i) check(boxes[i].top >= boxes[i - 1].bottom, "the elements do not overlap");
  // Wanted: 20, 30, 20, 30, 20. Shrunk by one factor when they would not fit; rounding costs a pixel.
  const double unit = (gaps[0] + gaps[1] + gaps[2] + gaps[3] + gaps[4]) / 120.0;
  const int wanted[5] = {20, 30, 20, 30, 20};
  for (int i = 0; i < 5; ++i) {
    // The wanted gaps add up to 120, so `unit` is the factor they were shrunk by. Gaps adding up
    // to 90 give 0.75: the gaps of 20 should be near 15, and those of 30 near 22.5, where 22 and
    // 23 both pass.
    const double share = wanted[i] * unit;
    check(gaps[i] >= share - 1.0 && gaps[i] <= share + 1.0,
          "gap " + text_of(i) + " is " + text_of(wanted[i]) + " x " + std::to_string(unit) + " (" + text_of(gaps[i]) + ")");
  }
  check(unit > 0.0 && unit <= 1.0, "no gap is wider than wanted");
}

// What Windows reads off the .scr without running it: string 1, the name the Screen Saver
// Settings list it under, and the version block.
std::string g_resource_path;

// The query names the string table by its language and code page in hex, so strings stored under
// another pair are not found and give an empty result. The value found points into `block` and is
// copied before returning.
std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

void resources_case() {
  const std::wstring path = widen(g_resource_path);
  // Maps the file for its resources alone, so none of its code runs.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(module != nullptr, "the .scr loads as a resource file");
  if (module == nullptr) return;
  wchar_t name[128] = {};
  // The answer is the number of characters copied, 0 when there is no such string, so the text is
  // compared only after a string was found.
  const int length = LoadStringW(module, 1, name, 128);
  check(length > 0 && std::wstring(name) == L"Kaleidra Screensaver", "string 1 is \"Kaleidra Screensaver\"");
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  check(size > 0, "it has version information");
  // Without a size there is no block to query, so the remaining checks are left out.
  if (size == 0) return;
  std::vector<char> block(size);
  check(GetFileVersionInfoW(path.c_str(), 0, size, block.data()) != 0, "the version information reads");
  // VerQueryValueW points this into `block`: it is not freed, and it holds only as long as the
  // vector does.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_length = 0;
  check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_length) && fixed != nullptr &&
            fixed->dwSignature == 0xFEEF04BD,
        "it has a fixed version block");
  if (fixed != nullptr) {
    // Each 32-bit half carries two 16-bit numbers, the high word first: 0x00010002 in the first
    // half prints as 1.2.
    std::printf("info file version %d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  }
  check(version_string(block, L"ProductName") == L"Kaleidra Screensaver", "its product name is Kaleidra Screensaver");
  check(version_string(block, L"OriginalFilename") == L"kaleidra.scr", "its original file name is kaleidra.scr");
  check(!version_string(block, L"FileVersion").empty(), "it names a file version");
}

// --- The display's power state, told to the display layer's window ------------------------
// What Windows sends a window registered for GUID_CONSOLE_DISPLAY_STATE: a POWERBROADCAST_SETTING
// whose data is one DWORD (0 off, 1 on, 2 dimmed). Spelt out here, from the documented values.
constexpr GUID CONSOLE_DISPLAY_STATE_GUID = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// A setting other than the display state, to show that the window looks at the GUID and not only
// at the data.
constexpr GUID OTHER_SETTING_GUID = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

struct DisplayStateSetting {  // POWERBROADCAST_SETTING with its four bytes of data
  GUID setting;
  DWORD length;
  DWORD state;
};
// The SDK declares Data as an array of bytes. If padding ever put `state` elsewhere, the window
// would read the wrong bytes, so the build stops instead.
static_assert(offsetof(DisplayStateSetting, state) == offsetof(POWERBROADCAST_SETTING, Data));

// SendMessageW returns only after the window procedure has handled the message. The setting can
// therefore live on the stack, and the caller can check the answer at once without draining.
void send_display_state(HWND window, DWORD state, const GUID& guid = CONSOLE_DISPLAY_STATE_GUID) {
  DisplayStateSetting setting{guid, sizeof(DWORD), state};
  SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
}

// A posted message's data must outlive the call: it is read when the display layer's loop
// takes the message from the queue.
DisplayStateSetting g_posted_setting{};
void post_display_state(HWND window, DWORD state) {
  // There is one buffer for all posts, so a second post before the first was taken from the queue
  // would change the first one's state too. Callers drain between posts.
  g_posted_setting = DisplayStateSetting{CONSOLE_DISPLAY_STATE_GUID, sizeof(DWORD), state};
  PostMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&g_posted_setting));
}

// The display layer's own window: every power state as the window gets it, sent (as Windows
// sends it) and posted, and the window minimised and restored.
void display_power_case() {
  const std::unique_ptr<Display> display = make_sdl_display();
  check(display != nullptr && display->init(), "the display layer starts");
  const ScreenHandle screen = display->open_windowed(Size{320, 240});
  check(screen >= 0, "it opens a window");
  if (screen < 0) return;
  // Display hands out its own screen handle, not an HWND. A caption no other window is likely to
  // have lets FindWindowW get at the real window.
  display->set_caption(screen, "kaleidra-power-check");
  HWND window = FindWindowW(nullptr, L"kaleidra-power-check");
  check(window != nullptr, "the window is found by its caption");
  if (window == nullptr) return;
  std::vector<Event> events;
  // Drains five times, 20 ms apart, so that messages arriving a little late are still handled
  // before the next check. The events collected are not looked at; only the window's changed state
  // matters.
  auto drain = [&] {
    for (int i = 0; i < 5; ++i) {
      display->drain_events(events);
      Sleep(20);
    }
  };
  drain();
  const Visibility first = display->picture_visibility(screen);
  std::printf("info before any notification the answer is %s\n", testing::visibility_name(first));
  // Visible and unknown both pass here, since dark is the answer that makes a run stop presenting.
  check(first != Visibility::dark, "before any notification the picture is not dark");

  send_display_state(window, 0);
  check(display->picture_visibility(screen) == Visibility::dark, "display off (0), sent: dark");
  send_display_state(window, 1);
  check(display->picture_visibility(screen) == Visibility::visible, "display on (1), sent: visible");
  // Switched off first, so that the dimmed state has to bring the picture back. Without this line,
  // the visible left over from the check above would pass by itself.
  send_display_state(window, 0);
  send_display_state(window, 2);
  check(display->picture_visibility(screen) == Visibility::visible, "display dimmed (2), sent: visible");
  // The state sent is 0, which would turn the answer dark if the GUID were ignored.
  send_display_state(window, 0, OTHER_SETTING_GUID);
  check(display->picture_visibility(screen) == Visibility::visible, "another power setting changes nothing");
  // A posted message waits in the queue, so unlike the sent ones it shows only after the drain.
  post_display_state(window, 0);
  drain();
  check(display->picture_visibility(screen) == Visibility::dark, "display off (0), posted: dark");
  post_display_state(window, 1);
  drain();
  check(display->picture_visibility(screen) == Visibility::visible, "display on (1), posted: visible");

  // The last power state told was on, so the dark answer has to come from the minimising alone.
  ShowWindow(window, SW_MINIMIZE);
  drain();
  check(display->picture_visibility(screen) == Visibility::dark, "the window minimised: dark");
  ShowWindow(window, SW_RESTORE);
  drain();
  check(display->picture_visibility(screen) == Visibility::visible, "the window restored: visible");
  display->shutdown();
}

// The whole full-screen run on the display layer, the display switched off at one frame and on
// again at a later one, in this process: what it clears and presents, frame by frame.
class PowerScriptDisplay final : public ForwardingDisplay {
 public:
  // Frames count from 0: the display is off from 40 to 99 and on again from 100. The quit handed
  // out in frame 140 makes 141 frames in all.
  static constexpr int OFF_AT = 40;
  static constexpr int ON_AT = 100;
  static constexpr int END_AT = 140;

  // One entry per clear or present, in call order. A present is `whole` when it names no
  // rectangles; a clear is entered as whole too, but dark_run_case does not read that.
  struct Call {
    int frame;
    char what;  // 'c' clear, 'p' present
    ScreenHandle screen;
    bool whole;  // a present of the whole screen
  };

  using ForwardingDisplay::ForwardingDisplay;

  // This script counts the loop's frames by their drains, so the run must not rest through
  // several frames at a time while dark: it steps them one by one, as on a display that cannot
  // wait on its events.
  bool wait_events(double /*seconds*/) override { return false; }

  void drain_events(std::vector<Event>& out) override {
    inner().drain_events(out);
    // Counted after the real drain and before anything else in the frame, so the clears and
    // presents that follow carry this frame's number. The power state sent below is handled at
    // once, ahead of the frame's own question about visibility.
    ++frame;
    if (frame == OFF_AT || frame == ON_AT) {
      HWND window = FindWindowW(nullptr, L"Kaleidra Screensaver");
      if (window != nullptr) send_display_state(window, frame == OFF_AT ? 0 : 1);
      // Once false it stays false, so a window missed at either switch fails the check at the end.
      found_window = found_window && window != nullptr;
    }
    // With >= the quit is handed out again on any later drain, should the run go on past this
    // frame.
    if (frame >= END_AT) out.push_back(Event{EventType::quit});
  }
  bool clear(ScreenHandle screen, Rgb color) override {
    // Entered before forwarding, so a call counts even when the real display fails it.
    calls.push_back({frame, 'c', screen, true});
    return inner().clear(screen, color);
  }
  bool present(ScreenHandle screen, std::span<const Rect> changed) override {
    calls.push_back({frame, 'p', screen, changed.empty()});
    return inner().present(screen, changed);
  }

  int frame = -1;  // the loop frame whose events were drained last; -1 during start-up
  bool found_window = true;
  std::vector<Call> calls;
};

void dark_run_case() {
  // Declared before the display that forwards to it, so it is destroyed after it.
  const std::unique_ptr<Display> sdl = make_sdl_display();
  PowerScriptDisplay display(*sdl);
  const RunSummary summary = run_fullscreen(display, system_clock(), process_environment(), {});
  check(display.found_window, "the run's window is found by its caption");
  check(summary.frames == PowerScriptDisplay::END_AT + 1, "the run ran every scripted frame");
  // Indexed by frame, 0 to END_AT, hence the one extra element.
  std::vector<int> presents_in(static_cast<std::size_t>(PowerScriptDisplay::END_AT + 1), 0);
  std::vector<int> clears_in(presents_in.size(), 0);
  std::vector<bool> whole_in(presents_in.size(), false);
  for (const auto& call : display.calls) {
    // Calls made during start-up carry frame -1, which is no index into the vectors. Only the
    // first screen opened is followed.
    if (call.frame < 0 || call.screen != 0) continue;
    const auto f = static_cast<std::size_t>(call.frame);
    if (call.what == 'p') {
      ++presents_in[f];
      whole_in[f] = call.whole;
    } else {
      ++clears_in[f];
    }
  }
  // The scan starts at the power-off, so earlier frames do not count. If frames 43 to 101 went
  // without a present, first_dark is 43, first_back is 102 and dark_frames is 59.
  int first_dark = -1, first_back = -1, dark_frames = 0;
  for (int f = PowerScriptDisplay::OFF_AT; f <= PowerScriptDisplay::END_AT; ++f) {
    const bool shown = presents_in[static_cast<std::size_t>(f)] > 0;
    if (!shown) ++dark_frames;
    if (!shown && first_dark < 0) first_dark = f;
    if (shown && first_dark >= 0 && first_back < 0) first_back = f;
  }
  std::printf("figure dark-run first-unshown-frame %d first-shown-again %d unshown %d frames %lld presents %lld\n",
              first_dark, first_back, dark_frames, summary.frames, summary.presents);
  // The run does not ask about visibility in every frame, so the answer may take a few frames to
  // show: 40 to 47 passes, and a frame before 40 is not looked at here.
  check(first_dark >= PowerScriptDisplay::OFF_AT && first_dark <= PowerScriptDisplay::OFF_AT + 7,
        "the presents stop within a tenth of a second of the display's power-off");
  // The display is told in frame ON_AT's drain, before that frame asks: when its regular question
  // falls in that very frame, the frame is shown.
  check(first_back >= PowerScriptDisplay::ON_AT && first_back <= PowerScriptDisplay::ON_AT + 7,
        "they resume within a tenth of a second of its power-on, not before");
  bool none_while_dark = true;
  // Covers the frames from the first unshown one up to, but not including, the first shown again.
  // If either was not found the loop has nothing to do, and the checks above have already failed.
  for (int f = first_dark; f >= 0 && f < first_back; ++f)
    none_while_dark = none_while_dark && presents_in[static_cast<std::size_t>(f)] == 0 && clears_in[static_cast<std::size_t>(f)] == 0;
  check(none_while_dark, "nothing is cleared or presented while the display is off");
  // END_AT itself is left out because the frame after first_back is read too, and index END_AT is
  // the last one there is.
  if (first_back > 0 && first_back < PowerScriptDisplay::END_AT) {
    const auto b = static_cast<std::size_t>(first_back);
    // What was drawn before the pause no longer matches the picture, so one full repaint is
    // expected, and after it the run goes back to presenting changed rectangles only.
    check(clears_in[b] == 1 && whole_in[b], "the first frame back clears the screen and presents all of it");
    check(clears_in[b + 1] == 0 && presents_in[b + 1] == 1 && !whole_in[b + 1],
          "the frame after it presents only what changed");
  }
  // dark_frames was counted from the recorded calls and the other side comes from the run's own
  // totals: with 59 unshown frames out of 141, the run has to report 82 presents.
  check(summary.frames - summary.presents == dark_frames, "the run's report counts the unshown frames");
}

// The names are the command line's first argument. A map keeps them sorted, which is also the
// order the usage text lists them in.
const std::map<std::string, std::function<void()>> CASES = {
    {"dpi", [] { dpi_case(L"shcore.dll", "SetProcessDpiAwareness", L"user32.dll", "SetProcessDPIAware", true, false); }},
    {"dpi-program", [] {
       // The program's own entry: per-monitor awareness asked for, no fallback (under Wine the
       // first call answers access denied, which is ignored).
       const bool before = process_is_dpi_aware();
       make_dpi_aware();
       std::printf("info aware before %d, after %d, shcore awareness %d\n", before, process_is_dpi_aware(),
                   shcore_awareness());
       // Reaching this line is the whole check; the awareness before and after is only printed.
       check(true, "make_dpi_aware returns");
     }},
    {"dpi-missing-library",
     [] { dpi_case(L"kaleidra-no-such.dll", "SetProcessDpiAwareness", L"user32.dll", "SetProcessDPIAware", false, true); }},
    {"dpi-missing-entry",
     [] { dpi_case(L"shcore.dll", "KaleidraNoSuchEntry", L"user32.dll", "SetProcessDPIAware", false, true); }},
    {"dpi-missing-both",
     [] { dpi_case(L"kaleidra-no-such.dll", "SetProcessDpiAwareness", L"user32.dll", "KaleidraNoSuchEntry", false, true); }},
    {"host-window", host_window_case},
    {"preview", [] { preview_case(320, 240); }},
    {"preview-narrow", [] { preview_case(10, 300); }},
    {"dialog", dialog_case},
    {"resources", resources_case},
    {"display-power", display_power_case},
    {"dark-run", dark_run_case},
};

}  // namespace

int main(int argc, char** argv) {
  kaleidra::init_kernels();
  // Lines end in "\n" alone, as the shell that reads them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 3 && std::string(argv[1]) == "resources") g_resource_path = argv[2];
  // Turns down a missing or unknown case, and any extra argument unless it was stored as the path
  // above: "dialog x" is refused, "resources PATH" is not. The exit code 2 keeps wrong usage apart
  // from failed checks, which give 1.
  if (argc < 2 || CASES.find(argv[1]) == CASES.end() || (argc != 2 && g_resource_path.empty())) {
    std::fprintf(stderr, "usage: win32_checks CASE | win32_checks resources PATH\ncases:");
    for (const auto& [name, run] : CASES) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  CASES.at(argv[1])();
  return failures == 0 ? 0 : 1;
}

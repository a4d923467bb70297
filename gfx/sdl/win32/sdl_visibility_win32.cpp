// NativeVisibility on Windows: the console display's power state, which Windows sends to the
// window once it is registered for it (at once, then on every change).
#if defined(_WIN32)

#include "gfx/sdl/sdl_visibility.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <windows.h>

#include <cstring>

namespace kaleidra {

namespace {

// GUID_CONSOLE_DISPLAY_STATE, spelt out: the SDK's declaration needs a GUID library besides.
constexpr GUID CONSOLE_DISPLAY_STATE = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr const wchar_t* OWNER_PROPERTY = L"kaleidra.visibility";

}  // namespace

// The window's procedure in front of SDL's. Windows sends WM_POWERBROADCAST to the window
// procedure directly; SDL's message hook sees only what its loop takes from the queue, so a
// sent notification would pass it by, and its data is valid only while it is being handled.
struct Win32VisibilityProcedure {
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<NativeVisibility*>(GetPropW(hwnd, OWNER_PROPERTY));
    if (self == nullptr || self->previous_procedure_ == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_POWERBROADCAST && wparam == PBT_POWERSETTINGCHANGE && lparam != 0) {
      const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
      if (IsEqualGUID(setting->PowerSetting, CONSOLE_DISPLAY_STATE) && setting->DataLength >= sizeof(DWORD)) {
        DWORD state = 0;
        std::memcpy(&state, setting->Data, sizeof state);
        self->display_state_ = static_cast<unsigned long>(state);
      }
    }
    return CallWindowProcW(reinterpret_cast<WNDPROC>(self->previous_procedure_), hwnd, message, wparam, lparam);
  }
};

NativeVisibility::~NativeVisibility() { close(); }

void NativeVisibility::watch(SDL_Window* window) {
  close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
  HWND hwnd = info.info.win.window;
  if (!SetPropW(hwnd, OWNER_PROPERTY, this)) return;
  const LONG_PTR previous =
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32VisibilityProcedure::procedure));
  if (previous == 0) {
    RemovePropW(hwnd, OWNER_PROPERTY);
    return;
  }
  previous_procedure_ = reinterpret_cast<void*>(previous);
  connection_ = hwnd;
  // Windows answers with the present state at once and then with every change. Where it can't
  // register (an old system), no answer comes and the state stays unknown.
  notification_ = RegisterPowerSettingNotification(hwnd, &CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_WINDOW_HANDLE);
}

NativeVisibility::Wake NativeVisibility::wait(SDL_Window* /*window*/, int ms, SDL_Event& event) {
  // The power notification is a message to the window: SDL's own wait wakes for it.
  return SDL_WaitEventTimeout(&event, ms) != 0 ? Wake::event : Wake::timeout;
}

Visibility NativeVisibility::query(bool /*fresh*/) { return visibility_of_console_display_state(display_state_); }

void NativeVisibility::close() {
  HWND hwnd = static_cast<HWND>(connection_);
  if (notification_ != nullptr) UnregisterPowerSettingNotification(static_cast<HPOWERNOTIFY>(notification_));
  if (hwnd != nullptr) {
    // Put back only what is still ours: a procedure installed after this one must not be cut.
    if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Win32VisibilityProcedure::procedure))
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure_));
    RemovePropW(hwnd, OWNER_PROPERTY);
  }
  notification_ = nullptr;
  connection_ = nullptr;
  previous_procedure_ = nullptr;
  window_ = 0;
  display_state_.reset();
}

}  // namespace kaleidra

#endif  // _WIN32

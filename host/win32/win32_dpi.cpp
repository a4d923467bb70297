#include "host/win32/win32_dpi.h"

#include "host/dpi.h"

namespace kaleidra {

namespace {

// Loads `library` and finds `entry` in it. The module stays loaded: the awareness it sets lasts
// for the process anyway, and shcore and user32 are system DLLs that are never unloaded.
FARPROC find_entry(const wchar_t* library, const char* entry) {
  // Only the system directory: a DLL of the same name beside the .scr or in the current
  // directory must not be picked up.
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, entry);
}

}  // namespace

Win32DpiApi::Win32DpiApi(const wchar_t* shcore_library, const char* awareness_entry,
                         const wchar_t* user32_library, const char* aware_entry)
    : shcore_library_(shcore_library),
      awareness_entry_(awareness_entry),
      user32_library_(user32_library),
      aware_entry_(aware_entry) {}

bool Win32DpiApi::set_process_dpi_awareness(int awareness) {
  using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
  auto call = reinterpret_cast<SetProcessDpiAwarenessFn>(
      reinterpret_cast<void*>(find_entry(shcore_library_, awareness_entry_)));
  if (call == nullptr) return false;
  last_awareness_result_ = call(awareness);
  return true;
}

bool Win32DpiApi::set_process_dpi_aware() {
  using SetProcessDPIAwareFn = BOOL(WINAPI*)();
  auto call = reinterpret_cast<SetProcessDPIAwareFn>(
      reinterpret_cast<void*>(find_entry(user32_library_, aware_entry_)));
  if (call == nullptr) return false;
  call();
  return true;
}

void make_dpi_aware(DpiApi& api) {
  if (!api.set_process_dpi_awareness(PER_MONITOR_DPI_AWARE)) api.set_process_dpi_aware();
}

void make_dpi_aware() {
  Win32DpiApi api;
  make_dpi_aware(api);
}

}  // namespace kaleidra

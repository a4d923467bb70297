/*
 * Assembles the Windows pieces of a preview and hands them to the shared run_preview.
 */
#include "gfx/sdl/sdl_display.h"
#include "host/modes.h"
#include "host/preview.h"
#include "host/win32/win32_host_window.h"
#include "host/win32/win32_preview_child.h"

namespace kaleidra {

void run_preview_mode(const std::optional<std::string>& hwnd) {
  Win32HostWindow host;
  Environment& environment = process_environment();
  // Shares the run's environment, because open_windowed looks up SDL_WINDOWID there.
  PreviewChildDisplay display(make_sdl_display(), environment);
  PreviewSeams seams{host, display, system_clock(), environment, WIN32_MAX_WINDOW_HANDLE};
  run_preview(hwnd, seams);
}

}  // namespace kaleidra

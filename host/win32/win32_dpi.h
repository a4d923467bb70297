// DPI awareness on Windows: per-monitor awareness through shcore when it can be called at all,
// the older system-wide call only when it cannot. The calls sit behind a small seam so the
// fallback rule can be exercised with a library or entry point that is missing.
#pragma once

#include <windows.h>

namespace kaleidra {

class DpiApi {
 public:
  virtual ~DpiApi() = default;
  // shcore's SetProcessDpiAwareness(awareness). False only when it could not be called at all;
  // an error it returns (access denied once the awareness is fixed) still counts as called.
  virtual bool set_process_dpi_awareness(int awareness) = 0;
  // user32's SetProcessDPIAware(). False when it could not be called.
  virtual bool set_process_dpi_aware() = 0;
};

// Resolves the two calls at run time with LoadLibrary/GetProcAddress, so the program still
// starts on a Windows without shcore. The names can be changed to simulate a missing piece.
class Win32DpiApi : public DpiApi {
 public:
  explicit Win32DpiApi(const wchar_t* shcore_library = L"shcore.dll",
                       const char* awareness_entry = "SetProcessDpiAwareness",
                       const wchar_t* user32_library = L"user32.dll",
                       const char* aware_entry = "SetProcessDPIAware");
  bool set_process_dpi_awareness(int awareness) override;
  bool set_process_dpi_aware() override;

  // What SetProcessDpiAwareness last answered, for a test to look at; nothing acts on it.
  HRESULT last_awareness_result() const { return last_awareness_result_; }

 private:
  HRESULT last_awareness_result_ = S_OK;
  const wchar_t* shcore_library_;
  const char* awareness_entry_;
  const wchar_t* user32_library_;
  const char* aware_entry_;
};

// 2 = PROCESS_PER_MONITOR_DPI_AWARE.
inline constexpr int PER_MONITOR_DPI_AWARE = 2;

// The rule of start-up: results are ignored, and an error from the first call does not lead to
// the second.
void make_dpi_aware(DpiApi& api);

}  // namespace kaleidra

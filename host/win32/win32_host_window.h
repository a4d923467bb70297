// The host's preview window on Windows: its client size from GetClientRect and its existence
// from IsWindow. The handle is the pointer-sized HWND value the command line named.
#pragma once

#include <cstdint>
#include <optional>

#include <windows.h>

#include "host/host_window.h"

namespace kaleidra {

inline HWND as_hwnd(std::uint64_t handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

class Win32HostWindow final : public HostWindow {
 public:
  std::optional<bool> get_client_rect(std::uint64_t handle, ClientRect& rect) override;
  bool is_window(std::uint64_t handle) override;
};

}  // namespace kaleidra

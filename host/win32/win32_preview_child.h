// The preview's display on Windows. The host's window belongs to another process, and SDL's
// adoption of a native window replaces its window procedure, which cannot work across
// processes; so, as is the platform's convention, the preview draws into a child window of its
// own that covers the host's client area, and the display layer adopts that one.
#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra {

// Makes a visible WS_CHILD of `parent` at (0, 0) of the given size; nullptr on failure.
HWND create_preview_child(HWND parent, Size size);

// Wraps the SDL display: a windowed display opened while "SDL_WINDOWID" names the host's window
// is opened inside a new child of that window instead. The variable names the host again once
// the display is open, and the child is destroyed when the display shuts down.
class PreviewChildDisplay final : public ForwardingDisplay {
 public:
  PreviewChildDisplay(std::unique_ptr<Display> inner, Environment& environment);
  ~PreviewChildDisplay() override;
  PreviewChildDisplay(const PreviewChildDisplay&) = delete;
  PreviewChildDisplay& operator=(const PreviewChildDisplay&) = delete;

  void shutdown() override;
  ScreenHandle open_windowed(Size size) override;

  // The child made by the last open_windowed, or nullptr.
  HWND child() const { return child_; }

 private:
  void destroy_child();

  std::unique_ptr<Display> owned_;  // the display forwarded to
  Environment& environment_;
  HWND child_ = nullptr;
};

}  // namespace kaleidra

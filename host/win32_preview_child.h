// The preview's display on Windows. The host's window belongs to another process, and SDL's
// adoption of a native window replaces its window procedure, which cannot work across
// processes; so, as is the platform's convention, the preview draws into a child window of its
// own that covers the host's client area, and the display layer adopts that one.
#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "gfx/display.h"

namespace kaleidra {

// Makes a visible WS_CHILD of `parent` at (0, 0) of the given size; nullptr on failure.
HWND create_preview_child(HWND parent, Size size);

// Wraps the SDL display: a windowed display opened while "SDL_WINDOWID" names the host's window
// is opened inside a new child of that window instead. The variable names the host again once
// the display is open, and the child is destroyed when the display shuts down.
class PreviewChildDisplay final : public Display {
 public:
  PreviewChildDisplay(std::unique_ptr<Display> inner, Environment& environment);
  ~PreviewChildDisplay() override;
  PreviewChildDisplay(const PreviewChildDisplay&) = delete;
  PreviewChildDisplay& operator=(const PreviewChildDisplay&) = delete;

  bool init() override { return inner_->init(); }
  void shutdown() override;

  std::optional<std::vector<Size>> desktop_sizes() override { return inner_->desktop_sizes(); }
  std::optional<Rect> desktop_bounds(int index) override { return inner_->desktop_bounds(index); }
  std::optional<Size> current_mode_size() override { return inner_->current_mode_size(); }

  ScreenHandle open_fullscreen(Size size, bool vsync) override { return inner_->open_fullscreen(size, vsync); }
  ScreenHandle open_windowed(Size size) override;
  void set_caption(ScreenHandle screen, const std::string& text) override { inner_->set_caption(screen, text); }

  Surface* surface(ScreenHandle screen) override { return inner_->surface(screen); }
  bool clear(ScreenHandle screen, Rgb color) override { return inner_->clear(screen, color); }
  bool present(ScreenHandle screen, std::span<const Rect> changed = {}) override {
    return inner_->present(screen, changed);
  }

  void drain_events(std::vector<Event>& out) override { inner_->drain_events(out); }
  std::optional<PointI> mouse_position() override { return inner_->mouse_position(); }
  void set_cursor_visible(bool visible) override { inner_->set_cursor_visible(visible); }

  // The child made by the last open_windowed, or nullptr.
  HWND child() const { return child_; }

 private:
  void destroy_child();

  std::unique_ptr<Display> inner_;
  Environment& environment_;
  HWND child_ = nullptr;
};

}  // namespace kaleidra

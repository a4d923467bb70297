#include "host/win32/win32_preview_child.h"

#include <string>
#include <utility>

#include "host/preview.h"
#include "host/win32/win32_host_window.h"
#include "host/win32/win32_window_class.h"

namespace kaleidra {

namespace {

constexpr wchar_t PREVIEW_CHILD_CLASS[] = L"KaleidraPreview";

}  // namespace

HWND create_preview_child(HWND parent, Size size) {
  if (parent == nullptr || size.width <= 0 || size.height <= 0) return nullptr;
  // SDL replaces the default procedure when it adopts the window. No background brush: the
  // display paints every pixel, and an erase in between would flash.
  if (!register_window_class(PREVIEW_CHILD_CLASS, nullptr)) return nullptr;
  return CreateWindowExW(0, PREVIEW_CHILD_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         0, 0, size.width, size.height, parent, nullptr, this_module(), nullptr);
}

PreviewChildDisplay::PreviewChildDisplay(std::unique_ptr<Display> inner, Environment& environment)
    : ForwardingDisplay(*inner), owned_(std::move(inner)), environment_(environment) {}

PreviewChildDisplay::~PreviewChildDisplay() { destroy_child(); }

ScreenHandle PreviewChildDisplay::open_windowed(Size size) {
  const std::optional<std::string> host_text = environment_.get("SDL_WINDOWID");
  if (!host_text) return inner().open_windowed(size);
  const std::uint64_t host = parse_window_handle(host_text, WIN32_MAX_WINDOW_HANDLE);
  if (host == 0 || IsWindow(as_hwnd(host)) == 0) return -1;

  destroy_child();
  child_ = create_preview_child(as_hwnd(host), size);
  if (child_ == nullptr) return -1;
  environment_.set("SDL_WINDOWID", std::to_string(reinterpret_cast<std::uintptr_t>(child_)));
  const ScreenHandle screen = inner().open_windowed(size);
  environment_.set("SDL_WINDOWID", *host_text);
  if (screen < 0) destroy_child();
  return screen;
}

void PreviewChildDisplay::shutdown() {
  // SDL lets go of an adopted window without destroying it, so the child goes after SDL.
  inner().shutdown();
  destroy_child();
}

void PreviewChildDisplay::destroy_child() {
  // When the host destroyed its window the child went with it; its handle may be reused since.
  if (child_ != nullptr && IsWindow(child_) != 0 &&
      GetWindowThreadProcessId(child_, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(child_);
  }
  child_ = nullptr;
}

}  // namespace kaleidra

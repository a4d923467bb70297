#include "gfx/sdl/sdl_gl.h"

#include <string>

namespace kaleidra {

namespace {

// The two GL enumerations the context asks about itself, from the GL headers, which are not
// needed otherwise (the renderer loads everything it draws with).
constexpr unsigned GL_RENDERER_NAME = 0x1F01;
constexpr unsigned GL_VERSION_NAME = 0x1F02;
constexpr unsigned GL_NO_ERROR_VALUE = 0;

#if defined(_WIN32)
#define KALEIDRA_GL_CALL __stdcall
#else
#define KALEIDRA_GL_CALL
#endif
using GetStringFunction = const unsigned char*(KALEIDRA_GL_CALL*)(unsigned name);
using GetResetStatusFunction = unsigned(KALEIDRA_GL_CALL*)();

void* get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

class SdlGlContext final : public GlContext {
 public:
  explicit SdlGlContext(std::shared_ptr<SdlGlLink> link) : link_(std::move(link)) {
    get_string_ = reinterpret_cast<GetStringFunction>(SDL_GL_GetProcAddress("glGetString"));
    // Core since 4.5, an extension before; either answers only for a context made robust, and
    // says "no error" otherwise, which costs nothing to ask.
    // Each extension's own name: GLX hands out an address for any name, so the one the driver
    // lacks would be called too.
    if (SDL_GL_ExtensionSupported("GL_KHR_robustness")) {
      get_reset_status_ = reinterpret_cast<GetResetStatusFunction>(SDL_GL_GetProcAddress("glGetGraphicsResetStatus"));
    } else if (SDL_GL_ExtensionSupported("GL_ARB_robustness")) {
      get_reset_status_ = reinterpret_cast<GetResetStatusFunction>(SDL_GL_GetProcAddress("glGetGraphicsResetStatusARB"));
    }
  }
  SdlGlContext(const SdlGlContext&) = delete;
  SdlGlContext& operator=(const SdlGlContext&) = delete;
  ~SdlGlContext() override { destroy_sdl_gl_context(*link_); }

  GlProcLoader proc_loader() override { return &get_proc_address; }

  Size drawable_size() override {
    Size size;
    if (link_->context != nullptr) SDL_GL_GetDrawableSize(link_->window, &size.width, &size.height);
    return size;
  }

  std::string renderer_name() override { return text(GL_RENDERER_NAME); }
  std::string version() override { return text(GL_VERSION_NAME); }

  bool set_swap_interval(int interval) override {
    return link_->context != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
  }

  bool swap() override {
    if (link_->context == nullptr) return false;
    SDL_GL_SwapWindow(link_->window);
    return true;
  }

  bool lost() override {
    if (link_->context == nullptr) return true;
    return get_reset_status_ != nullptr && get_reset_status_() != GL_NO_ERROR_VALUE;
  }

 private:
  std::string text(unsigned name) const {
    if (link_->context == nullptr || get_string_ == nullptr) return {};
    const unsigned char* value = get_string_(name);
    return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
  }

  std::shared_ptr<SdlGlLink> link_;
  GetStringFunction get_string_ = nullptr;
  GetResetStatusFunction get_reset_status_ = nullptr;
};

}  // namespace

void set_gl_window_attributes() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // The picture is painted in order over an opaque clear: no depth, no stencil, no alpha
  // channel in the window, and no multisampling (the renderer does its own edges).
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

std::unique_ptr<GlContext> make_sdl_gl_context(const std::shared_ptr<SdlGlLink>& link, GlVersion version) {
  if (!link || link->window == nullptr || link->context != nullptr) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, version.core ? SDL_GL_CONTEXT_PROFILE_CORE : 0);
  link->context = SDL_GL_CreateContext(link->window);
  if (link->context == nullptr) return nullptr;
  if (SDL_GL_MakeCurrent(link->window, link->context) != 0) {
    destroy_sdl_gl_context(*link);
    return nullptr;
  }
  return std::make_unique<SdlGlContext>(link);
}

void destroy_sdl_gl_context(SdlGlLink& link) {
  if (link.context == nullptr) return;
  SDL_GL_MakeCurrent(link.window, nullptr);
  SDL_GL_DeleteContext(link.context);
  link.context = nullptr;
}

}  // namespace kaleidra

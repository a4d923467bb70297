/*
 * Fills a table of GL entry points through the caller's loader and finds out which extensions the
 * current context lists. load_functions has to succeed first, because the extension queries call
 * through the pointers it stores. The reset-status and buffer-storage loaders build on those
 * queries, asking for a function only once the version or an extension vouches for it.
 */
#include "gfx/gl/gl_functions.h"

#include <cstring>

namespace kaleidra::gl {

bool load_functions(GlProcLoader load, Functions& f) {
  if (load == nullptr) return false;
// Each list entry becomes one assignment: GetError is looked up as "glGetError" and cast to its
// declared signature.
#define KALEIDRA_GL_LOAD(ret, name, params) \
  f.name = reinterpret_cast<ret(KALEIDRA_GLAPI*) params>(load("gl" #name));
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_LOAD)
  KALEIDRA_GL_OPTIONAL_FUNCTIONS(KALEIDRA_GL_LOAD)
#undef KALEIDRA_GL_LOAD
#define KALEIDRA_GL_REQUIRE(ret, name, params) \
  if (f.name == nullptr) return false;
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_REQUIRE)
#undef KALEIDRA_GL_REQUIRE
  return true;
}

// Overwrites both pointers with whatever the loader returns, null included.
void load_instancing_arb(GlProcLoader load, Functions& f) {
  f.DrawArraysInstanced =
      reinterpret_cast<void(KALEIDRA_GLAPI*)(GLenum, GLint, GLsizei, GLsizei)>(load("glDrawArraysInstancedARB"));
  f.VertexAttribDivisor = reinterpret_cast<void(KALEIDRA_GLAPI*)(GLuint, GLuint)>(load("glVertexAttribDivisorARB"));
}

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  // A hit inside a longer name is passed over: "GL_foo" in "GL_foo_bar GL_foo" fails first on the
  // '_' after it, then matches at the end.
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

bool context_has_extension(const Functions& f, bool core, const char* name) {
  if (!core) return has_extension(reinterpret_cast<const char*>(f.GetString(EXTENSIONS)), name);
  // GetStringi is optional, so it can be null even after load_functions returned true.
  if (f.GetStringi == nullptr) return false;
  GLint count = 0;
  f.GetIntegerv(NUM_EXTENSIONS, &count);
  for (GLint k = 0; k < count; ++k) {
    const auto* extension = reinterpret_cast<const char*>(f.GetStringi(EXTENSIONS, static_cast<GLuint>(k)));
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

void load_reset_status(GlProcLoader load, Functions& f, const GlVersionNumber& version, bool core) {
  using ResetStatus = GLenum(KALEIDRA_GLAPI*)();
  f.GetGraphicsResetStatus = nullptr;
  // Desktop GL's KHR_robustness names its functions without a suffix, as 4.5 does.
  if (version.at_least(4, 5) || context_has_extension(f, core, "GL_KHR_robustness")) {
    f.GetGraphicsResetStatus = reinterpret_cast<ResetStatus>(load("glGetGraphicsResetStatus"));
  }
  // Also tried when the unsuffixed name loaded as null.
  if (f.GetGraphicsResetStatus == nullptr && context_has_extension(f, core, "GL_ARB_robustness")) {
    f.GetGraphicsResetStatus = reinterpret_cast<ResetStatus>(load("glGetGraphicsResetStatusARB"));
  }
}

void load_buffer_storage(GlProcLoader load, Functions& f, const GlVersionNumber& version, bool core) {
  f.mapping = Functions::Mapping{};
  if (!version.at_least(4, 4) &&
      !(version.at_least(3, 2) && context_has_extension(f, core, "GL_ARB_buffer_storage")))
    return;
  // Filled aside and copied only when complete, since can_map tests BufferStorage alone.
  Functions::Mapping m;
#define KALEIDRA_GL_LOAD(ret, name, params) \
  m.name = reinterpret_cast<ret(KALEIDRA_GLAPI*) params>(load("gl" #name));
  KALEIDRA_GL_MAPPING_FUNCTIONS(KALEIDRA_GL_LOAD)
#undef KALEIDRA_GL_LOAD
#define KALEIDRA_GL_REQUIRE(ret, name, params) \
  if (m.name == nullptr) return;
  KALEIDRA_GL_MAPPING_FUNCTIONS(KALEIDRA_GL_REQUIRE)
#undef KALEIDRA_GL_REQUIRE
  f.mapping = m;
}

}  // namespace kaleidra::gl

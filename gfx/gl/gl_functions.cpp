#include "gfx/gl/gl_functions.h"

#include <cstring>

namespace kaleidra::gl {

bool load_functions(GlProcLoader load, Functions& f) {
  if (load == nullptr) return false;
#define KALEIDRA_GL_LOAD(ret, name, params) \
  f.name = reinterpret_cast<ret(KALEIDRA_GLAPI*) params>(load("gl" #name));
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_LOAD)
  KALEIDRA_GL_OPTIONAL_FUNCTIONS(KALEIDRA_GL_LOAD)
#undef KALEIDRA_GL_LOAD
#define KALEIDRA_GL_REQUIRE(ret, name, params) \
  if (f.name == nullptr) return false;
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_REQUIRE)
#undef KALEIDRA_GL_REQUIRE
  if (f.GetGraphicsResetStatus == nullptr)
    f.GetGraphicsResetStatus = reinterpret_cast<GLenum(KALEIDRA_GLAPI*)()>(load("glGetGraphicsResetStatusARB"));
  return true;
}

void load_instancing_arb(GlProcLoader load, Functions& f) {
  f.DrawArraysInstanced =
      reinterpret_cast<void(KALEIDRA_GLAPI*)(GLenum, GLint, GLsizei, GLsizei)>(load("glDrawArraysInstancedARB"));
  f.VertexAttribDivisor = reinterpret_cast<void(KALEIDRA_GLAPI*)(GLuint, GLuint)>(load("glVertexAttribDivisorARB"));
}

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

}  // namespace kaleidra::gl

// The few OpenGL types, constants and functions the GL renderer uses, declared here rather than
// taken from a system header: the same declarations serve the Linux and the Windows build, and
// every function is loaded at run time through the caller's loader (load_functions, below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/gl/gl_version.h"
#include "gfx/gl_proc_loader.h"

#if defined(_WIN32) && !defined(_WIN64)
#define KALEIDRA_GLAPI __stdcall
#else
#define KALEIDRA_GLAPI
#endif

namespace kaleidra::gl {

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLfloat = float;
using GLchar = char;
using GLubyte = unsigned char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;
using GLuint64 = std::uint64_t;
using GLsync = struct GLsyncObject*;

inline constexpr GLenum NO_ERROR = 0;
inline constexpr GLenum CONTEXT_LOST = 0x0507;
inline constexpr GLbitfield COLOR_BUFFER_BIT = 0x4000;
inline constexpr GLenum TRIANGLES = 0x0004;
inline constexpr GLenum TRIANGLE_STRIP = 0x0005;
inline constexpr GLenum BLEND = 0x0BE2;
inline constexpr GLenum DITHER = 0x0BD0;
inline constexpr GLenum DEPTH_TEST = 0x0B71;
inline constexpr GLenum STENCIL_TEST = 0x0B90;
inline constexpr GLenum SCISSOR_TEST = 0x0C11;
inline constexpr GLenum CULL_FACE = 0x0B44;
inline constexpr GLenum MULTISAMPLE = 0x809D;
inline constexpr GLenum FRAMEBUFFER_SRGB = 0x8DB9;
inline constexpr GLenum ZERO = 0;
inline constexpr GLenum ONE = 1;
inline constexpr GLenum SRC_ALPHA = 0x0302;
inline constexpr GLenum ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr GLenum TEXTURE_2D = 0x0DE1;
inline constexpr GLenum TEXTURE0 = 0x84C0;
inline constexpr GLenum RGBA8 = 0x8058;
inline constexpr GLenum R8 = 0x8229;
inline constexpr GLenum RED = 0x1903;
inline constexpr GLenum LUMINANCE8 = 0x8040;
inline constexpr GLenum LUMINANCE = 0x1909;
inline constexpr GLenum RGBA = 0x1908;
inline constexpr GLenum BGRA = 0x80E1;
inline constexpr GLenum UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum UNSIGNED_INT_8_8_8_8_REV = 0x8367;
inline constexpr GLenum FLOAT = 0x1406;
inline constexpr GLenum TEXTURE_MIN_FILTER = 0x2801;
inline constexpr GLenum TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum NEAREST = 0x2600;
inline constexpr GLenum TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum TEXTURE_WRAP_T = 0x2803;
inline constexpr GLenum CLAMP_TO_EDGE = 0x812F;
inline constexpr GLenum UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr GLenum UNPACK_ROW_LENGTH = 0x0CF2;
inline constexpr GLenum PACK_ALIGNMENT = 0x0D05;
inline constexpr GLenum ARRAY_BUFFER = 0x8892;
inline constexpr GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
inline constexpr GLenum STATIC_DRAW = 0x88E4;
inline constexpr GLenum UNSIGNED_INT = 0x1405;
inline constexpr GLenum SHORT = 0x1402;
inline constexpr GLenum UNSIGNED_SHORT = 0x1403;
inline constexpr GLenum STREAM_DRAW = 0x88E0;
inline constexpr GLenum VERTEX_SHADER = 0x8B31;
inline constexpr GLenum FRAGMENT_SHADER = 0x8B30;
inline constexpr GLenum COMPILE_STATUS = 0x8B81;
inline constexpr GLenum LINK_STATUS = 0x8B82;
inline constexpr GLenum VERSION = 0x1F02;
inline constexpr GLenum EXTENSIONS = 0x1F03;
inline constexpr GLenum NUM_EXTENSIONS = 0x821D;
inline constexpr GLenum MAX_TEXTURE_SIZE = 0x0D33;
inline constexpr GLenum MAX_VERTEX_ATTRIBS = 0x8869;
inline constexpr GLenum CONTEXT_PROFILE_MASK = 0x9126;
inline constexpr GLint CONTEXT_CORE_PROFILE_BIT = 0x1;
inline constexpr GLbitfield MAP_WRITE_BIT = 0x0002;
inline constexpr GLbitfield MAP_PERSISTENT_BIT = 0x0040;
inline constexpr GLbitfield MAP_COHERENT_BIT = 0x0080;
inline constexpr GLenum SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
inline constexpr GLbitfield SYNC_FLUSH_COMMANDS_BIT = 0x0001;
inline constexpr GLenum ALREADY_SIGNALED = 0x911A;
inline constexpr GLenum TIMEOUT_EXPIRED = 0x911B;
inline constexpr GLenum CONDITION_SATISFIED = 0x911C;
inline constexpr GLenum WAIT_FAILED = 0x911D;

// Every function the renderer calls; all of them must load.
#define KALEIDRA_GL_FUNCTIONS(X)                                                                       \
  X(GLenum, GetError, (void))                                                                          \
  X(const GLubyte*, GetString, (GLenum name))                                                          \
  X(void, GetIntegerv, (GLenum name, GLint * data))                                                    \
  X(void, Enable, (GLenum cap))                                                                        \
  X(void, Disable, (GLenum cap))                                                                       \
  X(void, BlendFuncSeparate, (GLenum src_rgb, GLenum dst_rgb, GLenum src_alpha, GLenum dst_alpha))     \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                             \
  X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                 \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                    \
  X(void, Clear, (GLbitfield mask))                                                                    \
  X(void, PixelStorei, (GLenum name, GLint value))                                                     \
  X(void, GenTextures, (GLsizei n, GLuint * textures))                                                 \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                         \
  X(void, BindTexture, (GLenum target, GLuint texture))                                                \
  X(void, ActiveTexture, (GLenum texture))                                                             \
  X(void, TexParameteri, (GLenum target, GLenum name, GLint value))                                    \
  X(void, TexImage2D, (GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, \
                       GLint border, GLenum format, GLenum type, const void* pixels))                   \
  X(void, TexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,  \
                          GLenum format, GLenum type, const void* pixels))                              \
  X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                   \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                           \
  X(void, BindBuffer, (GLenum target, GLuint buffer))                                                  \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))          \
  X(GLuint, CreateShader, (GLenum type))                                                               \
  X(void, DeleteShader, (GLuint shader))                                                               \
  X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)) \
  X(void, CompileShader, (GLuint shader))                                                              \
  X(void, GetShaderiv, (GLuint shader, GLenum name, GLint * value))                                    \
  X(GLuint, CreateProgram, (void))                                                                     \
  X(void, DeleteProgram, (GLuint program))                                                             \
  X(void, AttachShader, (GLuint program, GLuint shader))                                               \
  X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name))                      \
  X(void, LinkProgram, (GLuint program))                                                               \
  X(void, GetProgramiv, (GLuint program, GLenum name, GLint * value))                                  \
  X(void, UseProgram, (GLuint program))                                                                \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                                   \
  X(void, Uniform1i, (GLint location, GLint value))                                                    \
  X(void, Uniform1f, (GLint location, GLfloat x))                                                      \
  X(void, Uniform2f, (GLint location, GLfloat x, GLfloat y))                                           \
  X(void, EnableVertexAttribArray, (GLuint index))                                                     \
  X(void, VertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, \
                                const void* pointer))

// Loaded when present: vertex arrays, which a core profile context requires, the extension list
// of a core profile, and instanced drawing (core in 3.3, ARB_instanced_arrays before:
// load_instancing_arb loads the extension's names where the version lacks them).
#define KALEIDRA_GL_OPTIONAL_FUNCTIONS(X)                       \
  X(void, DrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instances)) \
  X(void, VertexAttribDivisor, (GLuint index, GLuint divisor))  \
  X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))        \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays)) \
  X(void, BindVertexArray, (GLuint array))                      \
  X(const GLubyte*, GetStringi, (GLenum name, GLuint index))

struct Functions {
#define KALEIDRA_GL_MEMBER(ret, name, params) ret(KALEIDRA_GLAPI* name) params = nullptr;
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_MEMBER)
  KALEIDRA_GL_OPTIONAL_FUNCTIONS(KALEIDRA_GL_MEMBER)
#undef KALEIDRA_GL_MEMBER
  // Only where the context has it: see load_reset_status.
  GLenum(KALEIDRA_GLAPI* GetGraphicsResetStatus)() = nullptr;
  // Only where the context has buffer storage and sync objects: see load_buffer_storage.
  struct Mapping {
#define KALEIDRA_GL_MAPPING_FUNCTIONS(X)                                                                \
  X(void, BufferStorage, (GLenum target, GLsizeiptr size, const void* data, GLbitfield flags))         \
  X(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access))     \
  X(GLboolean, UnmapBuffer, (GLenum target))                                                            \
  X(GLsync, FenceSync, (GLenum condition, GLbitfield flags))                                            \
  X(GLenum, ClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout))                          \
  X(void, DeleteSync, (GLsync sync))
#define KALEIDRA_GL_MEMBER(ret, name, params) ret(KALEIDRA_GLAPI* name) params = nullptr;
    KALEIDRA_GL_MAPPING_FUNCTIONS(KALEIDRA_GL_MEMBER)
#undef KALEIDRA_GL_MEMBER
  } mapping;
  bool can_map() const { return mapping.BufferStorage != nullptr; }
};

// Loads both lists through `load`; false when a function of the first one is missing.
bool load_functions(GlProcLoader load, Functions& f);

// Instanced drawing by ARB_instanced_arrays' names, for a context whose version lacks it.
void load_instancing_arb(GlProcLoader load, Functions& f);

// Whether a space-separated extension list names `name` as a whole word.
bool has_extension(const char* list, const char* name);

// Whether the current context lists extension `name`: a core profile one by one through
// glGetStringi (it has no GL_EXTENSIONS string), any other in its GL_EXTENSIONS string.
bool context_has_extension(const Functions& f, bool core, const char* name);

// The reset status, where the context has it: from 4.5 on, or with KHR_robustness or
// ARB_robustness. Elsewhere it stays nullptr and the context's owner alone says whether the
// context was lost: a loader may hand out an address for a function the driver does not have
// (GLX does), and calling that is undefined.
void load_reset_status(GlProcLoader load, Functions& f, const GlVersionNumber& version, bool core);

// Persistently mapped buffers and the fences that say when the GPU is done with one's stretch:
// from 4.4 on, or with ARB_buffer_storage on 3.2 or later (sync objects and mapped ranges
// core). Everything in f.mapping, or all of it left nullptr.
void load_buffer_storage(GlProcLoader load, Functions& f, const GlVersionNumber& version, bool core);

}  // namespace kaleidra::gl

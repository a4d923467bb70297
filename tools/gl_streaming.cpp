// kaleidra-gl-streaming: the GL renderer's frame, call for call, with the ways a frame's data can
// reach the driver as options, and the process's resident memory as it runs. A driver that
// keeps memory for one way of streaming and not for another shows it here in minutes, apart
// from the rest of the program.
//
//   kaleidra-gl-streaming [--buffer=WAY] [--texture=WAY] [--phase=WAY] [--clear-only] [--finish]
//                         [--swap-interval=N] [--seconds=N] [--warmup=N] [--fps=N] [--quads=N] [--faces=N]
//                         [--size=WxH] [--every=N]
//
// Ways for the frame's records (--buffer):
//   subdata-ring   glBufferSubData into the next stretch of a ring three frames long
//   orphan         glBufferData(NULL) on the whole buffer, then glBufferSubData at 0
//   orphan-data    glBufferData with the frame's records, the buffer's size changing with them
//   map-unsync     glMapBufferRange(WRITE | UNSYNCHRONIZED) on the ring's next stretch
//   map-range      glMapBufferRange(WRITE | INVALIDATE_RANGE) on the ring's next stretch
//   map-buffer     glMapBufferRange(WRITE | INVALIDATE_BUFFER) on the whole buffer, at 0
//   per-frame      three buffers, one a frame in flight, glBufferSubData at 0 of the next
//   persistent     glBufferStorage(PERSISTENT | COHERENT), mapped once; a ring with a fence a frame
//   static         the records uploaded once and drawn every frame (no streaming at all)
// Ways for the block texture (--texture):
//   subimage       glTexSubImage2D from client memory
//   pbo            glBufferSubData into a pixel-unpack buffer, glTexSubImage2D from it
//   pbo-orphan     glBufferData(NULL) on the pixel-unpack buffer, then as pbo
//   none           no upload after the first
// The phase of the faces' waves (--phase), new every frame:
//   uniform        glUniform2f
//   fixed          glUniform2f with the same value every frame (a driver may drop it)
//   ubo            a uniform block: glBufferSubData into the next of 64 slots, glBindBufferRange
//   attribute      16 bytes after the frame's records in the ring, read through an instanced
//                  attribute whose divisor no instance count reaches
//   current        glVertexAttrib2f on an attribute with no array
//   texture        a 1 x 1 RG32F texture, glTexSubImage2D
// --clear-only clears and swaps and does nothing else (its line says "none" for each way): the
// floor of any frame. --finish waits
// for the frame with glFinish before the swap. --programs=2 draws the faces with a second
// program, switched to and back for every run; --no-screen-uniform leaves the shaders without
// any uniform but their samplers (the screen size a constant). --swap-interval=N asks for that swap interval
// (default 0; the frame rate is kept by --fps).
//
// Prints, every --every seconds, "rss seconds=S frames=N kb=K", and at the end
//   streaming buffer=WAY texture=WAY phase=WAY renderer="..." frames=N start_kb=K end_kb=K
//             per_hour_kb=K per_hour_at_60fps_kb=K
// with start_kb read once --warmup seconds have gone. --fps=0 draws as fast as the driver takes
// frames, which brings growth that comes with frames to light sooner. Status 0; 1 when there
// is no GL 3.3 core context; 2 for a bad option.
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <vector>

namespace {

#define KALEIDRA_STREAMING_GL(X)                                      \
  X(decltype(&::glClear), Clear)                                            \
  X(decltype(&::glClearColor), ClearColor)                                  \
  X(decltype(&::glViewport), Viewport)                                      \
  X(decltype(&::glEnable), Enable)                                          \
  X(decltype(&::glGetString), GetString)                                    \
  X(decltype(&::glGetError), GetError)                                \
  X(decltype(&::glFinish), Finish)                                      \
  X(decltype(&::glPixelStorei), PixelStorei)                                \
  X(decltype(&::glGenTextures), GenTextures)                                \
  X(decltype(&::glBindTexture), BindTexture)                                \
  X(decltype(&::glTexParameteri), TexParameteri)                            \
  X(decltype(&::glTexImage2D), TexImage2D)                                  \
  X(decltype(&::glTexSubImage2D), TexSubImage2D)                            \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                    \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                  \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                  \
  X(PFNGLBUFFERDATAPROC, BufferData)                                  \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                            \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                          \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                        \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)        \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                \
  X(PFNGLCREATESHADERPROC, CreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, AttachShader)                              \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                  \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                  \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                  \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                    \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                    \
  X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                        \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)              \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                \
  X(PFNGLVERTEXATTRIB2FPROC, VertexAttrib2f)                          \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)

#define KALEIDRA_STREAMING_GL_OPTIONAL(X)          \
  X(PFNGLBUFFERSTORAGEPROC, BufferStorage)        \
  X(PFNGLFENCESYNCPROC, FenceSync)                \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)      \
  X(PFNGLDELETESYNCPROC, DeleteSync)

struct Gl {
#define KALEIDRA_MEMBER(type, name) type name = nullptr;
  KALEIDRA_STREAMING_GL(KALEIDRA_MEMBER)
  KALEIDRA_STREAMING_GL_OPTIONAL(KALEIDRA_MEMBER)
#undef KALEIDRA_MEMBER
};

bool load(Gl& gl) {
  bool all = true;
#define KALEIDRA_LOAD(type, name)                                               \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));         \
  if (gl.name == nullptr) {                                                     \
    std::fprintf(stderr, "kaleidra-gl-streaming: no gl%s\n", #name);            \
    all = false;                                                                \
  }
  KALEIDRA_STREAMING_GL(KALEIDRA_LOAD)
#undef KALEIDRA_LOAD
#define KALEIDRA_LOAD_OPTIONAL(type, name) gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
  KALEIDRA_STREAMING_GL_OPTIONAL(KALEIDRA_LOAD_OPTIONAL)
#undef KALEIDRA_LOAD_OPTIONAL
  return all;
}

// The renderer's two record layouts: a line or glow, and a quad of a face's fan.
struct QuadRecord {
  float p[4];
  std::uint8_t color[4];
  std::uint16_t radius[4];
  std::uint8_t alpha[4];
};
static_assert(sizeof(QuadRecord) == 32);
struct FaceRecord {
  float corners[8];
  float box[4];
  float place[4];
  std::uint8_t color[4];
};
static_assert(sizeof(FaceRecord) == 68);

constexpr int ATLAS_WIDTH = 2048;
constexpr int PALETTE_WIDTH = 8;
constexpr int RING_FRAMES = 3;

// The time phase the faces' waves move with changes every frame. PHASE_* says how it comes.
constexpr const char* VERTEX_SHADER = R"(
in vec2 a_corner;
in vec4 a_color;
in vec4 a_p;
in vec4 a_r;
in vec2 a_phase;
#if defined(SCREEN_UNIFORM)
uniform vec2 u_screen;
#else
const vec2 u_screen = vec2(1920.0, 1080.0);
#endif
#if defined(PHASE_UNIFORM)
uniform vec2 u_phase;
#elif defined(PHASE_UBO)
layout(std140) uniform Frame { vec4 u_frame; };
#elif defined(PHASE_TEXTURE)
uniform sampler2D u_phase_texture;
#endif
out vec4 v_color;
out vec2 v_phase;
void main() {
  vec2 position = mix(a_p.xy, a_p.zw, a_corner) + a_r.xy * 0.0;
  v_color = a_color / 255.0;
#if defined(PHASE_UNIFORM)
  v_phase = u_phase;
#elif defined(PHASE_UBO)
  v_phase = u_frame.xy;
#elif defined(PHASE_TEXTURE)
  v_phase = texelFetch(u_phase_texture, ivec2(0, 0), 0).rg;
#else
  v_phase = a_phase;
#endif
  gl_Position = vec4(position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* FRAGMENT_SHADER = R"(
uniform sampler2D u_blocks;
uniform sampler2D u_palettes;
in vec4 v_color;
in vec2 v_phase;
out vec4 color;
void main() {
  float block = texture(u_blocks, gl_FragCoord.xy / 2048.0).r;
  color = vec4(v_color.rgb + texture(u_palettes, vec2(block, 0.5)).rgb * 0.01 + sin(v_phase.x) * 0.01, 1.0);
}
)";

long resident_kb() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  long size = 0, resident = 0;
  const int got = std::fscanf(file, "%ld %ld", &size, &resident);
  std::fclose(file);
  return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

struct Options {
  std::string buffer = "subdata-ring";
  std::string texture = "subimage";
  std::string phase = "uniform";
  bool clear_only = false;
  bool finish = false;
  int swap_interval = 0;
  int programs = 1;
  bool screen_uniform = true;
  double seconds = 300;
  double warmup = 60;
  double every = 30;
  double fps = 60;
  int quads = 6000;
  int faces = 120;
  int width = 1920, height = 1080;
};

bool parse(int argc, char** argv, Options& o) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    const auto value = [&](std::string_view name) -> const char* {
      return a.substr(0, name.size()) == name ? argv[k] + name.size() : nullptr;
    };
    if (const char* v = value("--buffer=")) o.buffer = v;
    else if (const char* v = value("--texture=")) o.texture = v;
    else if (const char* v = value("--phase=")) o.phase = v;
    else if (a == "--clear-only") o.clear_only = true;
    else if (a == "--finish") o.finish = true;
    else if (const char* v = value("--swap-interval=")) o.swap_interval = std::atoi(v);
    else if (const char* v = value("--programs=")) o.programs = std::atoi(v);
    else if (a == "--no-screen-uniform") o.screen_uniform = false;
    else if (const char* v = value("--seconds=")) o.seconds = std::atof(v);
    else if (const char* v = value("--warmup=")) o.warmup = std::atof(v);
    else if (const char* v = value("--every=")) o.every = std::atof(v);
    else if (const char* v = value("--fps=")) o.fps = std::atof(v);
    else if (const char* v = value("--quads=")) o.quads = std::atoi(v);
    else if (const char* v = value("--faces=")) o.faces = std::atoi(v);
    else if (const char* v = value("--size=")) {
      if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2) return false;
    } else {
      return false;
    }
  }
  static constexpr const char* BUFFERS[] = {"subdata-ring", "orphan",   "orphan-data", "map-unsync", "map-range",
                                            "map-buffer",   "per-frame", "persistent", "static"};
  static constexpr const char* TEXTURES[] = {"subimage", "pbo", "pbo-orphan", "none"};
  static constexpr const char* PHASES[] = {"uniform", "fixed", "ubo", "attribute", "current", "texture"};
  const auto known = [](const std::string& name, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return name == n; });
  };
  return known(o.buffer, BUFFERS) && known(o.texture, TEXTURES) && known(o.phase, PHASES) && o.seconds > 0 && o.warmup >= 0 &&
         o.warmup < o.seconds && o.fps >= 0 && (o.programs == 1 || o.programs == 2) && o.quads > 0 && o.faces >= 0 && o.width > 0 && o.height > 0 &&
         o.every > 0;
}

GLuint compile(const Gl& gl, GLenum type, const std::string& preamble, const char* source) {
  const GLuint shader = gl.CreateShader(type);
  const char* parts[] = {preamble.c_str(), source};
  gl.ShaderSource(shader, 2, parts, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok != 0 ? shader : 0;
}

// A frame's worth of records that move a little every frame, so that no upload is the same as
// the one before (a driver may skip those).
struct Scene {
  std::vector<QuadRecord> quads;
  std::vector<FaceRecord> faces;
  std::vector<std::uint8_t> blocks;
  std::vector<std::uint32_t> palettes;
  int block_rows = 0;

  Scene(int quad_count, int face_count) : quads(static_cast<std::size_t>(quad_count)), faces(static_cast<std::size_t>(face_count)) {
    block_rows = 12;
    blocks.resize(static_cast<std::size_t>(ATLAS_WIDTH) * block_rows);
    palettes.resize(static_cast<std::size_t>(PALETTE_WIDTH) * std::max(face_count, 16));
  }

  void step(long frame, int width, int height) {
    for (std::size_t k = 0; k < quads.size(); ++k) {
      QuadRecord& q = quads[k];
      const float t = static_cast<float>(frame) * 0.01f + static_cast<float>(k);
      q.p[0] = static_cast<float>(width) * (0.5f + 0.4f * std::sin(t));
      q.p[1] = static_cast<float>(height) * (0.5f + 0.4f * std::cos(t * 1.3f));
      q.p[2] = q.p[0] + 3;
      q.p[3] = q.p[1] + 3;
      q.color[0] = static_cast<std::uint8_t>(k + frame);
      q.color[1] = 200;
      q.color[2] = 90;
      q.color[3] = static_cast<std::uint8_t>(k % 2);
      q.radius[0] = 2;
    }
    for (std::size_t k = 0; k < faces.size(); ++k) {
      FaceRecord& f = faces[k];
      for (int c = 0; c < 8; ++c) f.corners[c] = static_cast<float>((frame + static_cast<long>(k) * 7 + c * 50) % 240);
      f.color[3] = 2;
    }
    for (std::size_t k = 0; k < blocks.size(); ++k) blocks[k] = static_cast<std::uint8_t>(k * 31 + static_cast<std::size_t>(frame));
    for (std::size_t k = 0; k < palettes.size(); ++k) palettes[k] = 0xFF000000u | static_cast<std::uint32_t>(k * 2654435761u + frame);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: kaleidra-gl-streaming [--buffer=subdata-ring|orphan|orphan-data|map-unsync|map-range|"
                 "map-buffer|per-frame|persistent|static] [--texture=subimage|pbo|pbo-orphan|none] "
                 "[--phase=uniform|fixed|ubo|attribute|current|texture] [--clear-only] [--finish] [--swap-interval=N] [--seconds=N] "
                 "[--warmup=N] [--every=N] [--fps=N] [--quads=N] [--faces=N] [--size=WxH]\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kaleidra-gl-streaming: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("kaleidra-gl-streaming", 0, 0, o.width, o.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  Gl gl;
  if (context == nullptr || !load(gl)) {
    std::fprintf(stderr, "kaleidra-gl-streaming: no GL 3.3 core context: %s\n", SDL_GetError());
    return 1;
  }
  const bool persistent = o.buffer == "persistent";
  if (persistent && (gl.BufferStorage == nullptr || gl.FenceSync == nullptr)) {
    std::fprintf(stderr, "kaleidra-gl-streaming: no glBufferStorage here\n");
    return 1;
  }
  // Xvfb has no vertical sync and refuses any interval; only one asked for is worth a word.
  if (SDL_GL_SetSwapInterval(o.swap_interval) != 0 && o.swap_interval != 0)
    std::fprintf(stderr, "kaleidra-gl-streaming: swap interval %d refused: %s\n", o.swap_interval, SDL_GetError());
  const std::string renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));

  std::string preamble = "#version 150\n";
  if (o.phase == "uniform" || o.phase == "fixed") preamble += "#define PHASE_UNIFORM\n";
  if (o.phase == "ubo") preamble += "#define PHASE_UBO\n";
  if (o.phase == "texture") preamble += "#define PHASE_TEXTURE\n";
  if (o.screen_uniform) preamble += "#define SCREEN_UNIFORM\n";
  const GLuint vs = compile(gl, GL_VERTEX_SHADER, preamble, VERTEX_SHADER);
  const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, preamble, FRAGMENT_SHADER);
  if (vs == 0 || fs == 0) {
    std::fprintf(stderr, "kaleidra-gl-streaming: the shaders do not compile\n");
    return 1;
  }
  // With --programs=2 the quads and the faces are drawn by two programs (of the same shaders),
  // switched between runs as a renderer with a program for each does.
  GLuint program_list[2] = {};
  GLint screen_list[2] = {-1, -1};
  GLint phase_list[2] = {-1, -1};
  for (int k = 0; k < o.programs; ++k) {
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.BindAttribLocation(program, 0, "a_corner");
    gl.BindAttribLocation(program, 1, "a_color");
    gl.BindAttribLocation(program, 2, "a_p");
    gl.BindAttribLocation(program, 3, "a_r");
    gl.BindAttribLocation(program, 4, "a_phase");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
      std::fprintf(stderr, "kaleidra-gl-streaming: the program does not link\n");
      return 1;
    }
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "u_blocks"), 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "u_palettes"), 1);
    screen_list[k] = gl.GetUniformLocation(program, "u_screen");
    phase_list[k] = gl.GetUniformLocation(program, "u_phase");
    if (o.phase == "texture") gl.Uniform1i(gl.GetUniformLocation(program, "u_phase_texture"), 2);
    if (o.phase == "ubo") gl.UniformBlockBinding(program, gl.GetUniformBlockIndex(program, "Frame"), 0);
    program_list[k] = program;
  }
  const GLuint program = program_list[0];
  const GLuint face_program = program_list[o.programs - 1];
  const GLint screen = screen_list[0];
  const GLint phase = phase_list[0];

  GLuint vao = 0;
  gl.GenVertexArrays(1, &vao);
  gl.BindVertexArray(vao);
  static constexpr float CORNERS[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  GLuint corners = 0;
  gl.GenBuffers(1, &corners);
  gl.BindBuffer(GL_ARRAY_BUFFER, corners);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof(CORNERS), CORNERS, GL_STATIC_DRAW);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  for (GLuint a = 1; a <= 3; ++a) {
    gl.EnableVertexAttribArray(a);
    gl.VertexAttribDivisor(a, 1);
  }

  Scene scene(o.quads, o.faces);
  const std::size_t quad_bytes = scene.quads.size() * sizeof(QuadRecord);
  const std::size_t face_bytes = scene.faces.size() * sizeof(FaceRecord);
  // The phase, when it travels with the records, after them: 16 bytes.
  const std::size_t frame_bytes = quad_bytes + face_bytes + (o.phase == "attribute" ? 16 : 0);
  float phase_record[4] = {};
  const std::size_t ring_bytes = std::max<std::size_t>(frame_bytes * RING_FRAMES * 3 / 2, std::size_t{1} << 20);

  GLuint buffers[RING_FRAMES] = {};
  gl.GenBuffers(RING_FRAMES, buffers);
  void* persistent_map = nullptr;
  GLsync fences[RING_FRAMES] = {};
  for (int k = 0; k < (o.buffer == "per-frame" ? RING_FRAMES : 1); ++k) {
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[k]);
    const std::size_t size = o.buffer == "per-frame" ? frame_bytes : ring_bytes;
    if (persistent) {
      gl.BufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
                       GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT);
      persistent_map = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                         GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT);
    } else {
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
    }
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  if (o.buffer == "static") {
    scene.step(0, o.width, o.height);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quad_bytes), scene.quads.data());
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(quad_bytes),
                     static_cast<GLsizeiptr>(frame_bytes - quad_bytes), scene.faces.data());
  }

  const auto make_texture = [&](GLenum unit) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(unit);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
  };
  make_texture(GL_TEXTURE1);
  const int palette_rows = static_cast<int>(scene.palettes.size()) / PALETTE_WIDTH;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PALETTE_WIDTH, palette_rows, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  make_texture(GL_TEXTURE0);
  const int atlas_height = 64;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS_WIDTH, atlas_height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint unpack = 0;
  const bool via_pbo = o.texture == "pbo" || o.texture == "pbo-orphan";
  if (via_pbo) {
    gl.GenBuffers(1, &unpack);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(scene.blocks.size()), nullptr, GL_STREAM_DRAW);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  const bool phase_in_records = o.phase == "attribute";
  GLuint frame_uniforms = 0;
  if (o.phase == "texture") {
    make_texture(GL_TEXTURE2);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, 1, 1, 0, GL_RG, GL_FLOAT, nullptr);
    gl.ActiveTexture(GL_TEXTURE0);
  }
  constexpr int UNIFORM_SLOTS = 64;
  constexpr int UNIFORM_SLOT_BYTES = 256;
  if (o.phase == "ubo") {
    gl.GenBuffers(1, &frame_uniforms);
    gl.BindBuffer(GL_UNIFORM_BUFFER, frame_uniforms);
    gl.BufferData(GL_UNIFORM_BUFFER, UNIFORM_SLOTS * UNIFORM_SLOT_BYTES, nullptr, GL_STREAM_DRAW);
  }
  if (phase_in_records) {
    // One value for every instance: a divisor no instance count reaches.
    gl.EnableVertexAttribArray(4);
    gl.VertexAttribDivisor(4, 1u << 30);
  }
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

  const auto bind_records = [&](std::size_t base, bool faces) {
    const auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    if (faces) {
      gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(FaceRecord), at(offsetof(FaceRecord, color)));
      gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FaceRecord), at(offsetof(FaceRecord, corners)));
      gl.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(FaceRecord), at(offsetof(FaceRecord, box)));
    } else {
      gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(QuadRecord), at(offsetof(QuadRecord, color)));
      gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadRecord), at(offsetof(QuadRecord, p)));
      gl.VertexAttribPointer(3, 4, GL_UNSIGNED_SHORT, GL_FALSE, sizeof(QuadRecord), at(offsetof(QuadRecord, radius)));
    }
  };

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.fps > 0 ? 1.0 / o.fps : 0.0));
  auto deadline = started;
  long frame = 0;
  long start_kb = -1;
  long start_frame = 0;
  double next_print = 0;
  std::size_t ring_at = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - started).count();
    if (now >= next_print) {
      std::printf("rss seconds=%.0f frames=%ld kb=%ld\n", now, frame, resident_kb());
      std::fflush(stdout);
      next_print += o.every;
    }
    if (start_kb < 0 && now >= o.warmup) {
      start_kb = resident_kb();
      start_frame = frame;
    }
    if (now >= o.seconds) break;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    if (o.clear_only) {
      gl.ClearColor(0.02f, 0.02f, 0.06f, 1.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    } else {
    if (o.buffer != "static") scene.step(frame, o.width, o.height);

    // The block texture and the palettes, as the renderer sends them: before the draws.
    if (o.texture != "none" || frame == 0) {
      gl.ActiveTexture(GL_TEXTURE0);
      if (via_pbo) {
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        if (o.texture == "pbo-orphan")
          gl.BufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(scene.blocks.size()), nullptr, GL_STREAM_DRAW);
        gl.BufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(scene.blocks.size()), scene.blocks.data());
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, scene.block_rows, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, scene.block_rows, GL_RED, GL_UNSIGNED_BYTE,
                         scene.blocks.data());
      }
      gl.ActiveTexture(GL_TEXTURE1);
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, PALETTE_WIDTH, std::max(o.faces, 1), GL_BGRA,
                       GL_UNSIGNED_INT_8_8_8_8_REV, scene.palettes.data());
      gl.ActiveTexture(GL_TEXTURE0);
    }

    gl.Viewport(0, 0, o.width, o.height);
    gl.UseProgram(program);
    if (o.programs == 2) {
      gl.UseProgram(face_program);
      if (o.screen_uniform) gl.Uniform2f(screen_list[1], static_cast<float>(o.width), static_cast<float>(o.height));
      if (o.phase == "uniform") gl.Uniform2f(phase_list[1], std::fmod(static_cast<float>(frame) * 0.02f, 6.28f), 0.0f);
      gl.UseProgram(program);
    }
    if (o.screen_uniform) gl.Uniform2f(screen, static_cast<float>(o.width), static_cast<float>(o.height));
    const float phase_x = std::fmod(static_cast<float>(frame) * 0.02f, 6.28f);
    const float phase_y = std::fmod(static_cast<float>(frame) * 0.03f, 6.28f);
    phase_record[0] = phase_x;
    phase_record[1] = phase_y;
    if (o.phase == "uniform") {
      gl.Uniform2f(phase, phase_x, phase_y);
    } else if (o.phase == "fixed") {
      gl.Uniform2f(phase, 1.0f, 2.0f);
    } else if (o.phase == "current") {
      gl.VertexAttrib2f(4, phase_x, phase_y);
    } else if (o.phase == "texture") {
      gl.ActiveTexture(GL_TEXTURE2);
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RG, GL_FLOAT, phase_record);
      gl.ActiveTexture(GL_TEXTURE0);
    } else if (o.phase == "ubo") {
      const GLintptr slot = static_cast<GLintptr>(frame % UNIFORM_SLOTS) * UNIFORM_SLOT_BYTES;
      gl.BufferSubData(GL_UNIFORM_BUFFER, slot, sizeof(phase_record), phase_record);
      gl.BindBufferRange(GL_UNIFORM_BUFFER, 0, frame_uniforms, slot, sizeof(phase_record));
    }
    gl.ClearColor(0.02f, 0.02f, 0.06f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);

    // The frame's records into a buffer, the quads then the faces.
    std::size_t base = 0;
    const auto copy_into = [&](void* target) {
      auto* bytes = static_cast<std::uint8_t*>(target);
      std::memcpy(bytes, scene.quads.data(), quad_bytes);
      std::memcpy(bytes + quad_bytes, scene.faces.data(), face_bytes);
      if (phase_in_records) std::memcpy(bytes + quad_bytes + face_bytes, phase_record, sizeof(phase_record));
    };
    const auto sub_data = [&](std::size_t at) {
      gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(quad_bytes), scene.quads.data());
      if (face_bytes > 0)
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at + quad_bytes), static_cast<GLsizeiptr>(face_bytes),
                         scene.faces.data());
      if (phase_in_records)
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at + quad_bytes + face_bytes), sizeof(phase_record),
                         phase_record);
    };
    const auto next_stretch = [&] {
      if (ring_at + frame_bytes > ring_bytes) ring_at = 0;
      base = ring_at;
      ring_at += frame_bytes;
    };
    if (o.buffer == "subdata-ring") {
      next_stretch();
      sub_data(base);
    } else if (o.buffer == "orphan") {
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring_bytes), nullptr, GL_STREAM_DRAW);
      sub_data(0);
    } else if (o.buffer == "orphan-data") {
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame_bytes), nullptr, GL_STREAM_DRAW);
      sub_data(0);
    } else if (o.buffer == "map-unsync" || o.buffer == "map-range") {
      next_stretch();
      const GLbitfield access =
          GL_MAP_WRITE_BIT | (o.buffer == "map-unsync" ? GL_MAP_UNSYNCHRONIZED_BIT : GL_MAP_INVALIDATE_RANGE_BIT);
      void* target = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(base), static_cast<GLsizeiptr>(frame_bytes), access);
      if (target != nullptr) copy_into(target);
      gl.UnmapBuffer(GL_ARRAY_BUFFER);
    } else if (o.buffer == "map-buffer") {
      void* target = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(frame_bytes),
                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
      if (target != nullptr) copy_into(target);
      gl.UnmapBuffer(GL_ARRAY_BUFFER);
    } else if (o.buffer == "per-frame") {
      gl.BindBuffer(GL_ARRAY_BUFFER, buffers[frame % RING_FRAMES]);
      sub_data(0);
    } else if (o.buffer == "persistent") {
      // Each frame its third of the ring; the fence of the frame that last wrote there is waited for.
      const int slot = static_cast<int>(frame % RING_FRAMES);
      const std::size_t third = ring_bytes / RING_FRAMES;
      if (fences[slot] != nullptr) {
        gl.ClientWaitSync(fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
        gl.DeleteSync(fences[slot]);
        fences[slot] = nullptr;
      }
      base = third * static_cast<std::size_t>(slot);
      copy_into(static_cast<std::uint8_t*>(persistent_map) + base);
    }

    // The draws in painter's order: runs of quads and of faces, as a scene with a prism has them.
    if (phase_in_records)
      gl.VertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(base + quad_bytes + face_bytes));
    constexpr int RUNS = 4;
    const std::size_t per_run = scene.quads.size() / RUNS;
    const std::size_t faces_per_run = scene.faces.size() / RUNS;
    for (int r = 0; r < RUNS; ++r) {
      if (o.programs == 2) gl.UseProgram(program);
      bind_records(base + static_cast<std::size_t>(r) * per_run * sizeof(QuadRecord), false);
      gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(per_run));
      if (faces_per_run > 0) {
        if (o.programs == 2) gl.UseProgram(face_program);
        bind_records(base + quad_bytes + static_cast<std::size_t>(r) * faces_per_run * sizeof(FaceRecord), true);
        gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(faces_per_run));
      }
    }
    if (persistent) fences[frame % RING_FRAMES] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    while (gl.GetError() != GL_NO_ERROR) {
    }
    if (o.finish) gl.Finish();
    SDL_GL_SwapWindow(window);
    ++frame;
    deadline += period;
    const auto after = Clock::now();
    if (deadline > after) {
      std::this_thread::sleep_until(deadline);
    } else {
      deadline = after;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const long end_kb = resident_kb();
  const double hours = (seconds - o.warmup) / 3600.0;
  // Growth that comes a frame at a time is the same in a run at 60 frames a second however fast
  // this one went: the second figure scales it to that.
  const long measured_frames = frame - start_frame;
  std::printf("streaming buffer=%s texture=%s phase=%s renderer=\"%s\" frames=%ld start_kb=%ld end_kb=%ld per_hour_kb=%.0f "
              "per_hour_at_60fps_kb=%.0f\n",
              o.clear_only ? "none" : o.buffer.c_str(), o.clear_only ? "none" : o.texture.c_str(),
              o.clear_only ? "none" : o.phase.c_str(), renderer.c_str(), frame, start_kb, end_kb,
              hours > 0 ? static_cast<double>(end_kb - start_kb) / hours : 0.0,
              measured_frames > 0 ? static_cast<double>(end_kb - start_kb) / static_cast<double>(measured_frames) * 60 * 3600 : 0.0);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

#include "gfx/gl/gl_renderer.h"

#include <cmath>
#include <optional>

#include "gfx/gl/gl_face_textures.h"
#include "gfx/gl/gl_functions.h"
#include "gfx/gl/gl_record_stream.h"
#include "gfx/gl/gl_records.h"
#include "gfx/gl/gl_shaders.h"
#include "gfx/gl/gl_version.h"

namespace kaleidra {

namespace {

using namespace gl;

// True when no error was pending. Each error flag is reported once; a lost context may report
// itself on every call, so the count is bounded.
bool drain_errors(const Functions& f) {
  bool clean = true;
  for (int k = 0; k < 16; ++k) {
    const GLenum error = f.GetError();
    if (error == NO_ERROR) break;
    clean = false;
  }
  return clean;
}

}  // namespace

struct GlRenderer::State {
  Functions f;
  GlVersionNumber version;
  bool core = false;
  GLint max_texture = 0;
  Program program;
  GLuint vertex_array = 0;
  RecordStream stream;
  FaceTextures textures;
  FrameRecords records;

  ~State() {
    delete_program(f, program);
    stream.destroy(f);
    textures.destroy(f);
    if (f.DeleteVertexArrays != nullptr && vertex_array != 0) f.DeleteVertexArrays(1, &vertex_array);
  }

  // The context's version, and whether it is a core profile; false below 2.1 (or for GL ES).
  bool read_version() {
    const GLubyte* text = f.GetString(VERSION);
    if (text == nullptr) return false;
    const std::optional<GlVersionNumber> parsed = parse_gl_version(reinterpret_cast<const char*>(text));
    if (!parsed || parsed->es || !parsed->at_least(2, 1)) return false;
    version = *parsed;
    drain_errors(f);
    if (version.at_least(3, 2)) {
      GLint mask = 0;
      f.GetIntegerv(CONTEXT_PROFILE_MASK, &mask);
      core = (mask & CONTEXT_CORE_PROFILE_BIT) != 0;
    }
    return !core || (f.GenVertexArrays != nullptr && f.BindVertexArray != nullptr);
  }

  // Instanced drawing: core from 3.3; before that, ARB_instanced_arrays, which every desktop
  // driver offers on a compatibility context. A loader may hand out an address for any name
  // (GLX does), so the extension is asked for by name; a core context older than 3.3 is
  // refused, and the run draws in software there.
  bool find_instancing(GlProcLoader load) {
    if (!version.at_least(3, 3)) {
      const auto* extensions = reinterpret_cast<const char*>(core ? nullptr : f.GetString(EXTENSIONS));
      if (!has_extension(extensions, "GL_ARB_instanced_arrays")) return false;
      load_instancing_arb(load, f);
    }
    return f.DrawArraysInstanced != nullptr && f.VertexAttribDivisor != nullptr;
  }

  bool read_limits() {
    f.GetIntegerv(MAX_TEXTURE_SIZE, &max_texture);
    GLint attributes = 0;
    f.GetIntegerv(MAX_VERTEX_ATTRIBS, &attributes);
    return max_texture >= 256 && attributes >= static_cast<GLint>(ATTRIBUTE_COUNT);
  }

  // The program, the vertex array a core profile needs, the buffers and the textures.
  bool make_objects() {
    if (!make_program(f, core, program)) return false;
    if (core) {
      f.GenVertexArrays(1, &vertex_array);
      f.BindVertexArray(vertex_array);
    }
    stream.make(f);
    textures.make(f, core, max_texture);
    return true;
  }

  // Straight source-over on the colour; the window's alpha, where it has one, stays opaque.
  void set_fixed_state() {
    f.Enable(BLEND);
    f.BlendFuncSeparate(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, ZERO, ONE);
    f.Disable(DITHER);
    f.Disable(DEPTH_TEST);
    f.Disable(STENCIL_TEST);
    f.Disable(SCISSOR_TEST);
    f.Disable(CULL_FACE);
    if (version.major >= 3) {
      f.Disable(MULTISAMPLE);
      f.Disable(FRAMEBUFFER_SRGB);
    }
  }

  struct FrameUniforms {
    float screen_width = -1.0f, screen_height = -1.0f, top = -1.0f, atlas_rows = -1.0f, palette_rows = -1.0f;
    bool operator==(const FrameUniforms&) const = default;
  };

  // The uniforms where they changed, and the framebuffer cleared to the list's background. The
  // screen lies at the framebuffer's top left, as the software renderer's picture lies in a
  // window that was made larger or smaller than it. The program stays bound from start to end,
  // and a uniform is set only when its value changes (the screen's size, the textures' rows),
  // not every frame: Mesa's threaded layer keeps a copy of the uniforms each time a bound
  // program's change, or another program is bound, for the life of the context.
  void begin_frame(const DrawList& list, int width, int height, int framebuffer_height) {
    f.Viewport(0, framebuffer_height - height, width, height);
    const FrameUniforms now{static_cast<float>(width), static_cast<float>(height),
                            static_cast<float>(framebuffer_height), static_cast<float>(textures.atlas_height()),
                            static_cast<float>(textures.palette_rows())};
    if (!(now == uniforms_set)) {
      f.Uniform2f(program.screen, now.screen_width, now.screen_height);
      f.Uniform1f(program.top, now.top);
      f.Uniform2f(program.atlas, static_cast<float>(ATLAS_WIDTH), now.atlas_rows);
      f.Uniform2f(program.palette_size, static_cast<float>(PALETTE_WIDTH), now.palette_rows);
      uniforms_set = now;
    }
    const Rgb background = list.background();
    f.ClearColor(channel(background.r) / 255.0f, channel(background.g) / 255.0f, channel(background.b) / 255.0f,
                 1.0f);
    f.Clear(COLOR_BUFFER_BIT);
  }

  // One instanced draw a run, on its records in the ring (or, for a frame a mapped ring could
  // not hold, where they were put instead), with the corners of its kind.
  void draw_runs(const RecordStream::Placed& placed) {
    for (const Run& run : records.runs()) {
      stream.use_corners_of(f, run.faces);
      const GLuint buffer = run.faces ? placed.faces_buffer : placed.quads_buffer;
      if (buffer != stream.ring()) f.BindBuffer(ARRAY_BUFFER, buffer);
      if (run.faces)
        point_at_faces(f, placed.faces_at + run.first * sizeof(FaceRecord));
      else
        point_at_quads(f, placed.quads_at + run.first * sizeof(QuadRecord));
      if (buffer != stream.ring()) f.BindBuffer(ARRAY_BUFFER, stream.ring());
      f.DrawArraysInstanced(TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(run.count));
    }
  }

  FrameUniforms uniforms_set;
};

GlRenderer::GlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(GlProcLoader load) {
  auto state = std::make_unique<State>();
  if (!load_functions(load, state->f)) return nullptr;
  if (!state->read_version() || !state->find_instancing(load) || !state->read_limits()) return nullptr;
  load_reset_status(load, state->f, state->version, state->core);
  load_buffer_storage(load, state->f, state->version, state->core);
  if (!state->make_objects()) return nullptr;
  state->set_fixed_state();
  if (!drain_errors(state->f)) return nullptr;
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(state)));
}

bool GlRenderer::draw(const DrawList& list, int width, int height, int framebuffer_height) {
  State& s = *state_;
  if (width < 1 || height < 1 || framebuffer_height < 1) return true;
  if (s.f.GetGraphicsResetStatus != nullptr && s.f.GetGraphicsResetStatus() != NO_ERROR) return false;
  s.stream.begin_draw(list);
  if (!s.textures.upload(s.f, list)) return false;
  s.begin_frame(list, width, height, framebuffer_height);
  s.draw_runs(s.stream.write(s.f, list, s.records));
  s.stream.end_frame(s.f);
  return drain_errors(s.f);
}

QuadArena* GlRenderer::quad_arena() { return state_->stream.mapped() ? &state_->stream : nullptr; }

bool GlRenderer::writes_mapped() const { return state_->stream.mapped(); }

}  // namespace kaleidra

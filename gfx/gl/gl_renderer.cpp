#include "gfx/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/gl/gl_functions.h"

namespace kaleidra {

namespace {

using namespace gl;

// One record per quad, drawn as an instance of a four-corner strip: the vertex shader makes the
// corners, so a line, a glow or a quad of a face's fan crosses the bus once instead of four
// times. Lines and glows share one record (they alternate along a trail); faces, which need
// their four corners and their box, have their own, drawn in runs of their own in painter's
// order.
//   line: p the start and the end, radius[0] the width, colour r g b and kind 0.
//   glow: p the surface's top-left corner x, y, its side and the circles' centre on it;
//         radius and alpha the circles in drawing order (radius 0 for none); kind 1.
struct QuadRecord {
  float p[4];
  std::uint8_t color[4];
  std::uint16_t radius[4];
  std::uint8_t alpha[4];
};
static_assert(sizeof(QuadRecord) == 32);

// A quad of a face's fan: its corners in strip order, the face's box (x, y, w, h), the number
// the box's first block would have in the block texture (the grid's place there less its first
// row and column), the grid's rows, the block pitch and the face's row in the palette texture;
// kind 2.
struct FaceRecord {
  float corners[8];
  float box[4];
  float place[4];
  std::uint8_t color[4];
};
static_assert(sizeof(FaceRecord) == 68);

constexpr GLuint ATTRIBUTE_CORNER = 0;
constexpr GLuint ATTRIBUTE_COLOR = 1;
constexpr GLuint ATTRIBUTE_P = 2;
constexpr GLuint ATTRIBUTE_Q = 3;
constexpr GLuint ATTRIBUTE_R = 4;
constexpr GLuint ATTRIBUTE_S = 5;

constexpr std::uint8_t KIND_LINE = 0;
constexpr std::uint8_t KIND_GLOW = 1;
constexpr std::uint8_t KIND_FACE = 2;

// The frames the record ring holds: a frame's records go where the one before the last went,
// which the GPU is done with by the time the swap of the frame between has been waited for.
constexpr std::size_t RING_FRAMES = 3;

constexpr int ATLAS_WIDTH = 2048;
constexpr int PALETTE_WIDTH = 8;  // a face's five colours, padded
constexpr int MAX_PALETTE_ROWS = 1 << 16;

// The corners of an instance's strip, (0, 0) (1, 0) (0, 1) (1, 1): a line runs along x from
// start to end, y across it; a glow's square and a face's quad take them as they come.
// Pixel (x, y) is the one whose centre the fragment stands at, counted from the top left as on
// the software screen. Values that are the same at every vertex are interpolated all the same
// and may come out a hair off a whole number, so they are rounded before use.
constexpr const char* VERTEX_SHADER_SOURCE = R"(
uniform vec2 u_screen;
attribute vec2 a_corner;
attribute vec4 a_color;
attribute vec4 a_p;
attribute vec4 a_q;
attribute vec4 a_r;
attribute vec4 a_s;
varying vec4 v_color;
varying vec4 v_shape;
varying vec4 v_rings;
void main() {
  vec2 position;
  v_color = vec4(a_color.rgb / 255.0, 1.0);
  if (a_color.w < 0.5) {
    // The rectangle around the segment, half the width to each side and past each end; a
    // point has no direction and becomes the square around it.
    vec2 d = a_p.zw - a_p.xy;
    float len = length(d);
    vec2 u = len > 0.0 ? d / len : vec2(1.0, 0.0);
    float h = a_r.x * 0.5;
    vec2 n = vec2(-u.y, u.x) * h;
    position = mix(a_p.xy - u * h, a_p.zw + u * h, a_corner.x) + n * (1.0 - 2.0 * a_corner.y);
    v_shape = vec4(0.0);
    v_rings = vec4(0.0);
  } else if (a_color.w < 1.5) {
    position = a_p.xy + a_p.z * a_corner;
    v_shape = vec4(1.0, a_p.xy + a_p.w, 0.0);
    v_rings = a_r * 256.0 + a_s;
  } else {
    position = mix(mix(a_p.xy, a_p.zw, a_corner.x), mix(a_q.xy, a_q.zw, a_corner.x), a_corner.y);
    v_shape = vec4(2.0, a_r.xy, a_s.z);
    v_rings = vec4(a_s.xy, a_r.zw);
    v_color = vec4(a_s.w, 0.0, 0.0, 255.0) / 255.0;
  }
  gl_Position = vec4(position.x / u_screen.x * 2.0 - 1.0, 1.0 - position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* FRAGMENT_SHADER_SOURCE = R"(
uniform vec2 u_screen;
uniform vec2 u_atlas;
uniform vec2 u_palette_size;
uniform vec2 u_phase;
uniform sampler2D u_blocks;
uniform sampler2D u_palettes;
varying vec4 v_color;
varying vec4 v_shape;
varying vec4 v_rings;
void main() {
  vec2 pixel = floor(vec2(gl_FragCoord.x, u_screen.y - gl_FragCoord.y));
  vec4 shape = floor(v_shape + 0.5);
  if (shape.x < 0.5) {
    gl_FragColor = vec4(v_color.rgb, 1.0);
  } else if (shape.x < 1.5) {
    // fill_circle's rule, circle after circle, each replacing the alpha of the ones before.
    vec2 t = 2.0 * (pixel - shape.yz) + 1.0;
    float d = dot(t, t);
    float alpha = 0.0;
    vec4 rings = floor(v_rings + 0.5);
    for (int k = 0; k < 4; ++k) {
      float radius = floor(rings[k] / 256.0);
      if (radius >= 1.0 && d <= 4.0 * radius * radius) alpha = rings[k] - radius * 256.0;
    }
    if (alpha < 0.5) discard;
    gl_FragColor = vec4(v_color.rgb, alpha / 255.0);
  } else {
    float pitch = shape.w;
    vec2 local = pixel - shape.yz;
    vec2 cell = floor((local + 0.5) / pitch);
    vec2 within = local - cell * pitch;
    // The block texture holds a face's grid column by column: its rows across, columns down.
    // The blocks lie in the texture as in the list, row after row: block (column, row) of the
    // box is number base + column * rows + row.
    vec2 grid = floor(v_rings.xy + 0.5);
    float at = grid.x + cell.x * grid.y + cell.y;
    vec2 texel = vec2(mod(at, u_atlas.x), floor(at / u_atlas.x));
    float block = floor(texture2D(u_blocks, (texel + 0.5) / u_atlas).r * 255.0 + 0.5);
    // A seam: the block leaves its cell's last row and column to what lies below.
    float seam = step(127.5, block);
    if (seam > 0.5 && max(within.x, within.y) > pitch - 1.5) discard;
    // The block's palette colour (row `face` of the palette texture) shaded by the three waves,
    // truncated toward zero as the software painter's are.
    float face = floor(v_color.r * 255.0 + 0.5);
    vec2 palette_at = (vec2(block - 128.0 * seam, face) + 0.5) / u_palette_size;
    vec3 base = floor(texture2D(u_palettes, palette_at).rgb * 255.0 + 0.5);
    vec2 ratio = cell * pitch / floor(v_rings.zw + 0.5);
    vec3 waves = vec3(float(int(50.0 * sin(ratio.x * 4.0 + u_phase.x))),
                      float(int(50.0 * cos(ratio.y * 4.0 + u_phase.x))),
                      float(int(50.0 * sin((ratio.x + ratio.y) * 3.0 + u_phase.y))));
    gl_FragColor = vec4(clamp(base + waves, 0.0, 255.0) / 255.0, 1.0);
  }
}
)";

constexpr const char* LEGACY_VERTEX_PREAMBLE = "#version 120\n";
constexpr const char* LEGACY_FRAGMENT_PREAMBLE = "#version 120\n";
constexpr const char* CORE_VERTEX_PREAMBLE = "#version 150\n#define attribute in\n#define varying out\n";
constexpr const char* CORE_FRAGMENT_PREAMBLE =
    "#version 150\n#define varying in\n#define texture2D texture\nout vec4 kaleidra_color;\n"
    "#define gl_FragColor kaleidra_color\n";

bool parse_version(const GLubyte* text, int& major, int& minor) {
  if (text == nullptr) return false;
  return std::sscanf(reinterpret_cast<const char*>(text), "%d.%d", &major, &minor) == 2;
}

std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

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

bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether a space-separated extension list names `name` as a whole word.
bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

}  // namespace

struct GlRenderer::State {
  Functions f;
  bool core = false;
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLuint buffer = 0;
  GLuint corner_buffer = 0;
  GLuint atlas = 0;
  GLuint palettes = 0;
  GLint screen_location = -1;
  GLint atlas_location = -1;
  GLint palette_size_location = -1;
  GLint phase_location = -1;
  std::size_t ring_bytes = 0;
  std::size_t ring_at = 0;
  int atlas_height = 0;
  int palette_rows = 0;
  std::vector<std::uint32_t> palette_texels;  // the frame's palettes, a face a row
  int max_texture = 0;
  std::vector<QuadRecord> quads;
  std::vector<FaceRecord> face_records;
  // Stretches of the frame in painter's order, each one instanced draw: lines and glows, or
  // faces.
  struct Run {
    bool faces;
    std::size_t first, count;
  };
  std::vector<Run> runs;
  std::vector<std::uint8_t> block_rows;  // the frame's blocks, padded to whole rows of the texture

  ~State() {
    if (f.DeleteProgram != nullptr && program != 0) f.DeleteProgram(program);
    if (f.DeleteBuffers != nullptr && buffer != 0) f.DeleteBuffers(1, &buffer);
    if (f.DeleteBuffers != nullptr && corner_buffer != 0) f.DeleteBuffers(1, &corner_buffer);
    if (f.DeleteTextures != nullptr && atlas != 0) f.DeleteTextures(1, &atlas);
    if (f.DeleteTextures != nullptr && palettes != 0) f.DeleteTextures(1, &palettes);
    if (f.DeleteVertexArrays != nullptr && vertex_array != 0) f.DeleteVertexArrays(1, &vertex_array);
  }

  GLuint compile(GLenum type, const char* preamble, const char* source) {
    const GLuint shader = f.CreateShader(type);
    if (shader == 0) return 0;
    const GLchar* parts[] = {preamble, source};
    f.ShaderSource(shader, 2, parts, nullptr);
    f.CompileShader(shader);
    GLint ok = 0;
    f.GetShaderiv(shader, COMPILE_STATUS, &ok);
    if (ok == 0) {
      f.DeleteShader(shader);
      return 0;
    }
    return shader;
  }

  bool make_program() {
    const GLuint vs = compile(VERTEX_SHADER, core ? CORE_VERTEX_PREAMBLE : LEGACY_VERTEX_PREAMBLE, VERTEX_SHADER_SOURCE);
    const GLuint fs =
        compile(FRAGMENT_SHADER, core ? CORE_FRAGMENT_PREAMBLE : LEGACY_FRAGMENT_PREAMBLE, FRAGMENT_SHADER_SOURCE);
    if (vs == 0 || fs == 0) {
      if (vs != 0) f.DeleteShader(vs);
      if (fs != 0) f.DeleteShader(fs);
      return false;
    }
    program = f.CreateProgram();
    if (program == 0) {
      f.DeleteShader(vs);
      f.DeleteShader(fs);
      return false;
    }
    f.AttachShader(program, vs);
    f.AttachShader(program, fs);
    f.BindAttribLocation(program, ATTRIBUTE_CORNER, "a_corner");
    f.BindAttribLocation(program, ATTRIBUTE_COLOR, "a_color");
    f.BindAttribLocation(program, ATTRIBUTE_P, "a_p");
    f.BindAttribLocation(program, ATTRIBUTE_Q, "a_q");
    f.BindAttribLocation(program, ATTRIBUTE_R, "a_r");
    f.BindAttribLocation(program, ATTRIBUTE_S, "a_s");
    f.LinkProgram(program);
    f.DeleteShader(vs);
    f.DeleteShader(fs);
    GLint ok = 0;
    f.GetProgramiv(program, LINK_STATUS, &ok);
    if (ok == 0) return false;
    screen_location = f.GetUniformLocation(program, "u_screen");
    atlas_location = f.GetUniformLocation(program, "u_atlas");
    palette_size_location = f.GetUniformLocation(program, "u_palette_size");
    phase_location = f.GetUniformLocation(program, "u_phase");
    f.UseProgram(program);
    f.Uniform1i(f.GetUniformLocation(program, "u_blocks"), 0);
    f.Uniform1i(f.GetUniformLocation(program, "u_palettes"), 1);
    return true;
  }

  // The instance attributes read a run's records from `base` on in the ring.
  void bind_quads(std::size_t base) {
    const auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    constexpr GLsizei stride = sizeof(QuadRecord);
    f.VertexAttribPointer(ATTRIBUTE_P, 4, FLOAT, 0, stride, at(offsetof(QuadRecord, p)));
    f.VertexAttribPointer(ATTRIBUTE_Q, 4, FLOAT, 0, stride, at(offsetof(QuadRecord, p)));  // unused
    f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(offsetof(QuadRecord, color)));
    f.VertexAttribPointer(ATTRIBUTE_R, 4, UNSIGNED_SHORT, 0, stride, at(offsetof(QuadRecord, radius)));
    f.VertexAttribPointer(ATTRIBUTE_S, 4, UNSIGNED_BYTE, 0, stride, at(offsetof(QuadRecord, alpha)));
  }
  void bind_faces(std::size_t base) {
    const auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    constexpr GLsizei stride = sizeof(FaceRecord);
    f.VertexAttribPointer(ATTRIBUTE_P, 4, FLOAT, 0, stride, at(offsetof(FaceRecord, corners)));
    f.VertexAttribPointer(ATTRIBUTE_Q, 4, FLOAT, 0, stride, at(offsetof(FaceRecord, corners) + 4 * sizeof(float)));
    f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(offsetof(FaceRecord, color)));
    f.VertexAttribPointer(ATTRIBUTE_R, 4, FLOAT, 0, stride, at(offsetof(FaceRecord, box)));
    f.VertexAttribPointer(ATTRIBUTE_S, 4, FLOAT, 0, stride, at(offsetof(FaceRecord, place)));
  }

  // The ring for frames of `frame_bytes`; a frame larger than any before grows it.
  void reserve_ring(std::size_t frame_bytes) {
    if (frame_bytes * RING_FRAMES <= ring_bytes) return;
    ring_bytes = std::max<std::size_t>(frame_bytes * RING_FRAMES * 3 / 2, std::size_t{1} << 20);
    f.BufferData(ARRAY_BUFFER, static_cast<GLsizeiptr>(ring_bytes), nullptr, STREAM_DRAW);
    ring_at = 0;
  }

  // The strip's corners, the only per-vertex attribute, in a buffer of their own made once.
  void make_corners() {
    static constexpr float CORNERS[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    f.GenBuffers(1, &corner_buffer);
    f.BindBuffer(ARRAY_BUFFER, corner_buffer);
    f.BufferData(ARRAY_BUFFER, sizeof(CORNERS), CORNERS, STATIC_DRAW);
    f.EnableVertexAttribArray(ATTRIBUTE_CORNER);
    f.VertexAttribPointer(ATTRIBUTE_CORNER, 2, FLOAT, 0, 2 * sizeof(float), nullptr);
    f.VertexAttribDivisor(ATTRIBUTE_CORNER, 0);
    for (const GLuint attribute : {ATTRIBUTE_COLOR, ATTRIBUTE_P, ATTRIBUTE_Q, ATTRIBUTE_R, ATTRIBUTE_S}) {
      f.EnableVertexAttribArray(attribute);
      f.VertexAttribDivisor(attribute, 1);
    }
  }

  // One byte a block: a core profile has no luminance textures, older contexts may lack red ones.
  void reserve_atlas(int height) {
    if (height <= atlas_height) return;
    atlas_height = std::min(max_texture, std::max(height + height / 2, 64));
    block_rows.reserve(static_cast<std::size_t>(atlas_height) * ATLAS_WIDTH);
    f.ActiveTexture(TEXTURE0);
    f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(core ? R8 : LUMINANCE8), ATLAS_WIDTH, atlas_height, 0,
                 core ? RED : LUMINANCE, UNSIGNED_BYTE, nullptr);
  }

  void reserve_palettes(int rows) {
    if (rows <= palette_rows) return;
    palette_rows = std::max(rows, 16);
    palette_texels.resize(static_cast<std::size_t>(palette_rows) * PALETTE_WIDTH);
    f.ActiveTexture(TEXTURE0 + 1);
    f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), PALETTE_WIDTH, palette_rows, 0, BGRA,
                 UNSIGNED_INT_8_8_8_8_REV, nullptr);
    f.ActiveTexture(TEXTURE0);
  }

  GLuint make_texture(GLenum unit) {
    GLuint texture = 0;
    f.GenTextures(1, &texture);
    f.ActiveTexture(unit);
    f.BindTexture(TEXTURE_2D, texture);
    f.TexParameteri(TEXTURE_2D, TEXTURE_MIN_FILTER, static_cast<GLint>(NEAREST));
    f.TexParameteri(TEXTURE_2D, TEXTURE_MAG_FILTER, static_cast<GLint>(NEAREST));
    f.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_S, static_cast<GLint>(CLAMP_TO_EDGE));
    f.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_T, static_cast<GLint>(CLAMP_TO_EDGE));
    return texture;
  }

  // A record goes to the current run when it is of the run's sort, else it starts one.
  void extend_run(bool is_face, std::size_t first) {
    if (!runs.empty() && runs.back().faces == is_face) {
      ++runs.back().count;
    } else {
      runs.push_back(Run{is_face, first, 1});
    }
  }

  void add_line(const DrawLine& line) {
    if (line.width < 1 || !finite(line.start) || !finite(line.end)) return;
    QuadRecord& r = quads.emplace_back();
    r.p[0] = static_cast<float>(line.start.x);
    r.p[1] = static_cast<float>(line.start.y);
    r.p[2] = static_cast<float>(line.end.x);
    r.p[3] = static_cast<float>(line.end.y);
    r.color[0] = channel(line.color.r);
    r.color[1] = channel(line.color.g);
    r.color[2] = channel(line.color.b);
    r.color[3] = KIND_LINE;
    r.radius[0] = static_cast<std::uint16_t>(std::min(line.width, 0xFFFF));
    r.radius[1] = r.radius[2] = r.radius[3] = 0;
    r.alpha[0] = r.alpha[1] = r.alpha[2] = r.alpha[3] = 0;
    extend_run(false, quads.size() - 1);
  }

  void add_glow(const DrawGlow& glow) {
    if (glow.side < 1 || glow.circle_count < 1) return;
    QuadRecord r;
    bool any = false;
    const int count = std::min(glow.circle_count, 4);
    for (int k = 0; k < 4; ++k) {
      const DrawGlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
      // Larger than the surface a circle only fills it; the cap keeps radius * 256 exact.
      const int radius = k < count ? std::clamp(c.radius, 0, 1 << 14) : 0;
      r.radius[k] = static_cast<std::uint16_t>(radius);
      r.alpha[k] = radius < 1 ? 0 : channel(c.alpha);
      any = any || (radius >= 1 && c.alpha > 0);
    }
    if (!any) return;
    r.p[0] = static_cast<float>(glow.origin.x);
    r.p[1] = static_cast<float>(glow.origin.y);
    r.p[2] = static_cast<float>(glow.side);
    r.p[3] = static_cast<float>(glow.center);
    r.color[0] = channel(glow.color.r);
    r.color[1] = channel(glow.color.g);
    r.color[2] = channel(glow.color.b);
    r.color[3] = KIND_GLOW;
    quads.push_back(r);
    extend_run(false, quads.size() - 1);
  }

  void add_face(const DrawList& list, std::size_t index) {
    const DrawFace& face = list.faces()[index];
    const auto points = list.face_points(face);
    if (points.size() < 3) return;
    FaceRecord shape{};
    shape.box[0] = static_cast<float>(face.box.x);
    shape.box[1] = static_cast<float>(face.box.y);
    shape.box[2] = static_cast<float>(face.box.w);
    shape.box[3] = static_cast<float>(face.box.h);
    shape.place[0] = static_cast<float>(static_cast<long long>(face.blocks_at) -
                                        static_cast<long long>(face.column_lo) * face.rows - face.row_lo);
    shape.place[1] = static_cast<float>(face.rows);
    shape.place[2] = static_cast<float>(face.pixel_size);
    shape.place[3] = static_cast<float>(index);
    shape.color[3] = KIND_FACE;
    // A fan (the projection of a planar convex face is convex), two triangles to a quad:
    // corners 0, k, k + 1, k + 2 make triangles (0, k, k + 1) and (0, k + 1, k + 2), which
    // as a strip are k, 0, k + 1, k + 2. An odd triangle at the end repeats its last corner,
    // which leaves the second one empty.
    const auto corner = [&](FaceRecord& r, int slot, std::size_t k) {
      const PointI p = points[std::min(k, points.size() - 1)];
      r.corners[2 * slot] = static_cast<float>(p.x);
      r.corners[2 * slot + 1] = static_cast<float>(p.y);
    };
    for (std::size_t k = 1; k + 1 < points.size(); k += 2) {
      FaceRecord& r = face_records.emplace_back(shape);
      corner(r, 0, k);
      corner(r, 1, 0);
      corner(r, 2, k + 1);
      corner(r, 3, k + 2);
      extend_run(true, face_records.size() - 1);
    }
  }

};

GlRenderer::GlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(GlProcLoader load) {
  if (load == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  Functions& f = state->f;
#define KALEIDRA_GL_LOAD(ret, name, params) \
  f.name = reinterpret_cast<ret(KALEIDRA_GLAPI*) params>(load("gl" #name));
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_LOAD)
  KALEIDRA_GL_OPTIONAL_FUNCTIONS(KALEIDRA_GL_LOAD)
#undef KALEIDRA_GL_LOAD
#define KALEIDRA_GL_REQUIRE(ret, name, params) \
  if (f.name == nullptr) return nullptr;
  KALEIDRA_GL_FUNCTIONS(KALEIDRA_GL_REQUIRE)
#undef KALEIDRA_GL_REQUIRE
  if (f.GetGraphicsResetStatus == nullptr)
    f.GetGraphicsResetStatus = reinterpret_cast<GLenum(KALEIDRA_GLAPI*)()>(load("glGetGraphicsResetStatusARB"));

  int major = 0, minor = 0;
  if (!parse_version(f.GetString(VERSION), major, minor)) return nullptr;
  if (major < 2 || (major == 2 && minor < 1)) return nullptr;
  drain_errors(f);
  if (major > 3 || (major == 3 && minor >= 2)) {
    GLint mask = 0;
    f.GetIntegerv(CONTEXT_PROFILE_MASK, &mask);
    state->core = (mask & CONTEXT_CORE_PROFILE_BIT) != 0;
  }
  if (state->core && (f.GenVertexArrays == nullptr || f.BindVertexArray == nullptr)) return nullptr;
  // Instanced drawing: core from 3.3; before that, ARB_instanced_arrays, which every desktop
  // driver offers on a compatibility context. A loader may hand out an address for any name
  // (GLX does), so the extension is asked for by name; a core context older than 3.3 is
  // refused, and the run draws in software there.
  if (major < 3 || (major == 3 && minor < 3)) {
    const auto* extensions = reinterpret_cast<const char*>(state->core ? nullptr : f.GetString(EXTENSIONS));
    if (!has_extension(extensions, "GL_ARB_instanced_arrays")) return nullptr;
    f.DrawArraysInstanced =
        reinterpret_cast<void(KALEIDRA_GLAPI*)(GLenum, GLint, GLsizei, GLsizei)>(load("glDrawArraysInstancedARB"));
    f.VertexAttribDivisor =
        reinterpret_cast<void(KALEIDRA_GLAPI*)(GLuint, GLuint)>(load("glVertexAttribDivisorARB"));
  }
  if (f.DrawArraysInstanced == nullptr || f.VertexAttribDivisor == nullptr) return nullptr;
  f.GetIntegerv(MAX_TEXTURE_SIZE, &state->max_texture);
  if (state->max_texture < 256) return nullptr;

  if (!state->make_program()) return nullptr;
  if (state->core) {
    f.GenVertexArrays(1, &state->vertex_array);
    f.BindVertexArray(state->vertex_array);
  }
  state->make_corners();
  f.GenBuffers(1, &state->buffer);
  f.BindBuffer(ARRAY_BUFFER, state->buffer);
  state->reserve_ring(std::size_t{1} << 20);
  state->bind_quads(0);

  state->palettes = state->make_texture(TEXTURE0 + 1);
  state->reserve_palettes(16);
  state->atlas = state->make_texture(TEXTURE0);
  state->reserve_atlas(64);
  // Rows of blocks are a byte a block, of any length.
  f.PixelStorei(UNPACK_ALIGNMENT, 1);

  // Straight source-over on the colour; the window's alpha, where it has one, stays opaque.
  f.Enable(BLEND);
  f.BlendFuncSeparate(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, ZERO, ONE);
  f.Disable(DITHER);
  f.Disable(DEPTH_TEST);
  f.Disable(STENCIL_TEST);
  f.Disable(SCISSOR_TEST);
  f.Disable(CULL_FACE);
  if (major >= 3) {
    f.Disable(MULTISAMPLE);
    f.Disable(FRAMEBUFFER_SRGB);
  }
  state->quads.reserve(1 << 14);
  state->face_records.reserve(256);
  state->runs.reserve(256);
  if (!drain_errors(f)) return nullptr;
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(state)));
}

bool GlRenderer::draw(const DrawList& list, int width, int height) {
  State& s = *state_;
  Functions& f = s.f;
  if (width < 1 || height < 1) return true;
  if (f.GetGraphicsResetStatus != nullptr && f.GetGraphicsResetStatus() != NO_ERROR) return false;

  // Every face's blocks in one upload, as they lie in the list: a driver may wait for its
  // own thread on each large upload, so one a frame instead of one a face.
  const auto faces = list.faces();
  const auto blocks = list.all_blocks();
  if (!blocks.empty()) {
    // Block numbers are worked out in single precision in the shader: exact below 2^24.
    if (blocks.size() >= (std::size_t{1} << 24)) return false;
    const std::size_t rows = (blocks.size() + ATLAS_WIDTH - 1) / ATLAS_WIDTH;
    if (rows > static_cast<std::size_t>(s.max_texture)) return false;
    s.reserve_atlas(static_cast<int>(rows));
    s.block_rows.resize(rows * ATLAS_WIDTH);
    std::copy(blocks.begin(), blocks.end(), s.block_rows.begin());
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, static_cast<GLsizei>(rows), s.core ? RED : LUMINANCE,
                    UNSIGNED_BYTE, s.block_rows.data());
  }
  if (!faces.empty()) {
    if (faces.size() > static_cast<std::size_t>(std::min(MAX_PALETTE_ROWS, s.max_texture))) return false;
    s.reserve_palettes(static_cast<int>(faces.size()));
    for (std::size_t k = 0; k < faces.size(); ++k)
      for (std::size_t c = 0; c < faces[k].palette.size(); ++c) {
        const Rgb& color = faces[k].palette[c];
        s.palette_texels[k * PALETTE_WIDTH + c] = 0xFF000000u | static_cast<std::uint32_t>(channel(color.r)) << 16 |
                                                  static_cast<std::uint32_t>(channel(color.g)) << 8 | channel(color.b);
      }
    f.ActiveTexture(TEXTURE0 + 1);
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, PALETTE_WIDTH, static_cast<GLsizei>(faces.size()), BGRA,
                    UNSIGNED_INT_8_8_8_8_REV, s.palette_texels.data());
    f.ActiveTexture(TEXTURE0);
  }

  s.quads.clear();
  s.face_records.clear();
  s.runs.clear();
  for (const DrawItem& item : list.items()) {
    switch (item.kind) {
      case DrawKind::line: s.add_line(list.lines()[item.index]); break;
      case DrawKind::glow: s.add_glow(list.glows()[item.index]); break;
      case DrawKind::face: s.add_face(list, item.index); break;
    }
  }

  f.Viewport(0, 0, width, height);
  f.UseProgram(s.program);
  f.Uniform2f(s.screen_location, static_cast<float>(width), static_cast<float>(height));
  f.Uniform2f(s.atlas_location, static_cast<float>(ATLAS_WIDTH), static_cast<float>(s.atlas_height));
  f.Uniform2f(s.palette_size_location, static_cast<float>(PALETTE_WIDTH), static_cast<float>(s.palette_rows));
  // The waves' time phases reduced in double precision, so that single precision in the shader
  // keeps its digits for the block's place however long the run has gone.
  constexpr double TWO_PI = 6.283185307179586476925;
  f.Uniform2f(s.phase_location, static_cast<float>(std::fmod(list.face_time(), TWO_PI)),
              static_cast<float>(std::fmod(list.face_time() * 1.5, TWO_PI)));
  const Rgb background = list.background();
  f.ClearColor(channel(background.r) / 255.0f, channel(background.g) / 255.0f, channel(background.b) / 255.0f, 1.0f);
  f.Clear(COLOR_BUFFER_BIT);

  // The frame's records, the lines' and glows' then the faces', in one stretch of the ring.
  const std::size_t quad_bytes = s.quads.size() * sizeof(QuadRecord);
  const std::size_t bytes = quad_bytes + s.face_records.size() * sizeof(FaceRecord);
  if (bytes > 0) {
    s.reserve_ring(bytes);
    if (s.ring_at + bytes > s.ring_bytes) s.ring_at = 0;
    if (quad_bytes > 0)
      f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(s.ring_at), static_cast<GLsizeiptr>(quad_bytes),
                      s.quads.data());
    if (!s.face_records.empty())
      f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(s.ring_at + quad_bytes),
                      static_cast<GLsizeiptr>(bytes - quad_bytes), s.face_records.data());
    for (const State::Run& run : s.runs) {
      if (run.faces) {
        s.bind_faces(s.ring_at + quad_bytes + run.first * sizeof(FaceRecord));
      } else {
        s.bind_quads(s.ring_at + run.first * sizeof(QuadRecord));
      }
      f.DrawArraysInstanced(TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(run.count));
    }
    s.ring_at += bytes;
  }
  return drain_errors(f);
}

}  // namespace kaleidra

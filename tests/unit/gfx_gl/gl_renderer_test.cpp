// The GL renderer on a fake GL: every function it loads is a stub here that records what it is
// asked and answers as the test sets it, so that its refusals (a missing function, a context
// too old, a shader that does not compile) and its error reports can be made to happen.
#include "gfx/gl/gl_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/gl/gl_functions.h"
#include "gfx/gl/gl_records.h"
#include "gfx/gl/gl_shaders.h"

namespace kaleidra {
namespace {

using namespace gl;

struct FakeGl {
  std::string version = "4.6.0 Fake";
  GLint profile_mask = 0;
  bool compile_ok = true;
  bool link_ok = true;
  std::string missing;  // a function the loader does not find
  std::vector<GLenum> errors;  // what GetError reports next, in order
  GLenum reset_status = NO_ERROR;
  int reset_status_calls = 0;
  std::string extensions = "GL_ARB_instanced_arrays_not GL_ARB_instanced_arrays GL_EXT_other";
  std::vector<std::string> extension_names;  // what glGetStringi hands out, filled from `extensions`
  int draws = 0;
  GLsizei drawn_instances = 0;
  GLsizei vertices_per_instance = 0;
  bool divisors_set = false;
  int texture_uploads = 0;
  int vertex_arrays_bound = 0;
  std::string vertex_source;
  std::size_t buffered_bytes = 0;
  GLint viewport[4] = {};
  std::vector<GLfloat> floats_set;  // every Uniform1f value, in order
  std::vector<std::array<GLfloat, 2>> pairs_set;  // every Uniform2f value, in order
  int programs_bound = 0;
  GLint max_attributes = 16;
  std::map<std::string, GLuint> attribute_locations;  // what BindAttribLocation was told
  std::set<GLuint> arrays_on;                          // the attribute arrays enabled now
  std::vector<std::set<GLuint>> arrays_on_at_draw;     // arrays_on at each draw, in order
  std::uintptr_t corners_at = 0;                       // where attribute 0 was pointed last
  std::vector<std::uintptr_t> corners_at_draw;         // corners_at at each draw, in order
  std::uintptr_t places_at = 0, points_at = 0;         // where a_place and a_points01 were pointed last
  std::vector<std::uintptr_t> places_at_draw, points_at_draw;
  // Buffer storage: every buffer made with it, mapped (the fake's memory, kept for the test's
  // life), and the fences, numbered from 1, of which the GPU has finished those up to gpu_done.
  std::deque<std::vector<std::byte>> storages;
  int maps = 0;
  long fences = 0, fences_deleted = 0, gpu_done = 1L << 40;
  struct Wait {
    long fence;
    GLbitfield flags;
    GLuint64 timeout;
  };
  std::vector<Wait> waits;
  struct Upload {
    std::uintptr_t pixels;
  };
  std::vector<Upload> uploads;
};
FakeGl fake;

GLenum KALEIDRA_GLAPI GetError() {
  if (fake.errors.empty()) return NO_ERROR;
  const GLenum e = fake.errors.front();
  fake.errors.erase(fake.errors.begin());
  return e;
}
const GLubyte* KALEIDRA_GLAPI GetString(GLenum name) {
  if (name == EXTENSIONS) return reinterpret_cast<const GLubyte*>(fake.extensions.c_str());
  return name == VERSION ? reinterpret_cast<const GLubyte*>(fake.version.c_str()) : nullptr;
}
// A core profile's list, one name at a time: the words of `extensions`.
const std::vector<std::string>& extension_names() {
  fake.extension_names.clear();
  std::istringstream words(fake.extensions);
  for (std::string word; words >> word;) fake.extension_names.push_back(word);
  return fake.extension_names;
}
const GLubyte* KALEIDRA_GLAPI GetStringi(GLenum name, GLuint index) {
  if (name != EXTENSIONS || index >= fake.extension_names.size()) return nullptr;
  return reinterpret_cast<const GLubyte*>(fake.extension_names[index].c_str());
}
void KALEIDRA_GLAPI GetIntegerv(GLenum name, GLint* data) {
  if (name == CONTEXT_PROFILE_MASK) *data = fake.profile_mask;
  if (name == MAX_TEXTURE_SIZE) *data = 8192;
  if (name == MAX_VERTEX_ATTRIBS) *data = fake.max_attributes;
  if (name == NUM_EXTENSIONS) *data = static_cast<GLint>(extension_names().size());
}
void KALEIDRA_GLAPI Cap(GLenum) {}
void KALEIDRA_GLAPI BlendFuncSeparate(GLenum, GLenum, GLenum, GLenum) {}
void KALEIDRA_GLAPI ColorMask(GLboolean, GLboolean, GLboolean, GLboolean) {}
void KALEIDRA_GLAPI Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  fake.viewport[0] = x;
  fake.viewport[1] = y;
  fake.viewport[2] = width;
  fake.viewport[3] = height;
}
void KALEIDRA_GLAPI ClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {}
void KALEIDRA_GLAPI Clear(GLbitfield) {}
void KALEIDRA_GLAPI PixelStorei(GLenum, GLint) {}
void KALEIDRA_GLAPI Gen(GLsizei n, GLuint* out) {
  for (GLsizei k = 0; k < n; ++k) out[k] = 7;
}
void KALEIDRA_GLAPI Delete(GLsizei, const GLuint*) {}
void KALEIDRA_GLAPI BindTarget(GLenum, GLuint) {}
void KALEIDRA_GLAPI ActiveTexture(GLenum) {}
void KALEIDRA_GLAPI TexParameteri(GLenum, GLenum, GLint) {}
void KALEIDRA_GLAPI TexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void KALEIDRA_GLAPI TexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void* pixels) {
  ++fake.texture_uploads;
  fake.uploads.push_back(FakeGl::Upload{reinterpret_cast<std::uintptr_t>(pixels)});
}
void KALEIDRA_GLAPI BufferData(GLenum, GLsizeiptr, const void*, GLenum) {}
void KALEIDRA_GLAPI BufferSubData(GLenum, GLintptr, GLsizeiptr size, const void*) {
  fake.buffered_bytes += static_cast<std::size_t>(size);
}
GLuint KALEIDRA_GLAPI CreateShader(GLenum) { return 3; }
void KALEIDRA_GLAPI DeleteShader(GLuint) {}
void KALEIDRA_GLAPI ShaderSource(GLuint, GLsizei count, const GLchar* const* strings, const GLint*) {
  std::string source;
  for (GLsizei k = 0; k < count; ++k) source += strings[k];
  if (source.find("a_corner") != std::string::npos) fake.vertex_source = source;
}
void KALEIDRA_GLAPI CompileShader(GLuint) {}
void KALEIDRA_GLAPI GetShaderiv(GLuint, GLenum, GLint* value) { *value = fake.compile_ok ? 1 : 0; }
GLuint KALEIDRA_GLAPI CreateProgram() { return 5; }
void KALEIDRA_GLAPI DeleteProgram(GLuint) {}
void KALEIDRA_GLAPI AttachShader(GLuint, GLuint) {}
void KALEIDRA_GLAPI BindAttribLocation(GLuint, GLuint index, const GLchar* name) {
  fake.attribute_locations[name] = index;
}
void KALEIDRA_GLAPI LinkProgram(GLuint) {}
void KALEIDRA_GLAPI GetProgramiv(GLuint, GLenum, GLint* value) { *value = fake.link_ok ? 1 : 0; }
void KALEIDRA_GLAPI UseProgram(GLuint) { ++fake.programs_bound; }
GLint KALEIDRA_GLAPI GetUniformLocation(GLuint, const GLchar*) { return 1; }
void KALEIDRA_GLAPI Uniform1i(GLint, GLint) {}
void KALEIDRA_GLAPI Uniform1f(GLint, GLfloat x) { fake.floats_set.push_back(x); }
void KALEIDRA_GLAPI Uniform2f(GLint, GLfloat x, GLfloat y) { fake.pairs_set.push_back({x, y}); }
void KALEIDRA_GLAPI EnableVertexAttribArray(GLuint index) { fake.arrays_on.insert(index); }
void KALEIDRA_GLAPI VertexAttribPointer(GLuint index, GLint, GLenum, GLboolean, GLsizei, const void* at) {
  if (index == 0) fake.corners_at = reinterpret_cast<std::uintptr_t>(at);
  if (index == ATTRIBUTE_PLACE) fake.places_at = reinterpret_cast<std::uintptr_t>(at);
  if (index == ATTRIBUTE_POINTS_01) fake.points_at = reinterpret_cast<std::uintptr_t>(at);
}
void KALEIDRA_GLAPI BufferStorage(GLenum, GLsizeiptr size, const void*, GLbitfield) {
  fake.storages.emplace_back(static_cast<std::size_t>(size));
}
void* KALEIDRA_GLAPI MapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) {
  ++fake.maps;
  return fake.storages.back().data();
}
GLboolean KALEIDRA_GLAPI UnmapBuffer(GLenum) { return 1; }
GLsync KALEIDRA_GLAPI FenceSync(GLenum, GLbitfield) { return reinterpret_cast<GLsync>(++fake.fences); }
// A fence the GPU has passed is signalled at once; one it has not yet times out when asked
// without a wait, and is passed while a wait blocks.
GLenum KALEIDRA_GLAPI ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  const long fence = static_cast<long>(reinterpret_cast<std::uintptr_t>(sync));
  fake.waits.push_back(FakeGl::Wait{fence, flags, timeout});
  if (fence <= fake.gpu_done) return ALREADY_SIGNALED;
  if (timeout == 0) return TIMEOUT_EXPIRED;
  fake.gpu_done = fence;
  return CONDITION_SATISFIED;
}
void KALEIDRA_GLAPI DeleteSync(GLsync) { ++fake.fences_deleted; }
void KALEIDRA_GLAPI DrawArraysInstanced(GLenum, GLint, GLsizei count, GLsizei instances) {
  ++fake.draws;
  fake.arrays_on_at_draw.push_back(fake.arrays_on);
  fake.corners_at_draw.push_back(fake.corners_at);
  fake.places_at_draw.push_back(fake.places_at);
  fake.points_at_draw.push_back(fake.points_at);
  fake.vertices_per_instance = count;
  fake.drawn_instances += instances;
}
void KALEIDRA_GLAPI VertexAttribDivisor(GLuint, GLuint) { fake.divisors_set = true; }
void KALEIDRA_GLAPI BindVertexArray(GLuint) { ++fake.vertex_arrays_bound; }
GLenum KALEIDRA_GLAPI GetGraphicsResetStatus() {
  ++fake.reset_status_calls;
  return fake.reset_status;
}

struct Entry {
  const char* name;
  void* address;
};
#define KALEIDRA_FAKE(name, function) Entry{"gl" #name, reinterpret_cast<void*>(&function)}
const Entry ENTRIES[] = {
    KALEIDRA_FAKE(GetError, GetError),       KALEIDRA_FAKE(GetString, GetString),
    KALEIDRA_FAKE(GetIntegerv, GetIntegerv), KALEIDRA_FAKE(Enable, Cap),
    KALEIDRA_FAKE(Disable, Cap),             KALEIDRA_FAKE(BlendFuncSeparate, BlendFuncSeparate),
    KALEIDRA_FAKE(ColorMask, ColorMask),     KALEIDRA_FAKE(Viewport, Viewport),
    KALEIDRA_FAKE(ClearColor, ClearColor),   KALEIDRA_FAKE(Clear, Clear),
    KALEIDRA_FAKE(PixelStorei, PixelStorei), KALEIDRA_FAKE(GenTextures, Gen),
    KALEIDRA_FAKE(DeleteTextures, Delete),   KALEIDRA_FAKE(BindTexture, BindTarget),
    KALEIDRA_FAKE(ActiveTexture, ActiveTexture), KALEIDRA_FAKE(TexParameteri, TexParameteri),
    KALEIDRA_FAKE(TexImage2D, TexImage2D),   KALEIDRA_FAKE(TexSubImage2D, TexSubImage2D),
    KALEIDRA_FAKE(GenBuffers, Gen),          KALEIDRA_FAKE(DeleteBuffers, Delete),
    KALEIDRA_FAKE(BindBuffer, BindTarget),   KALEIDRA_FAKE(BufferData, BufferData),
    KALEIDRA_FAKE(BufferSubData, BufferSubData), KALEIDRA_FAKE(CreateShader, CreateShader),
    KALEIDRA_FAKE(DeleteShader, DeleteShader), KALEIDRA_FAKE(ShaderSource, ShaderSource),
    KALEIDRA_FAKE(CompileShader, CompileShader), KALEIDRA_FAKE(GetShaderiv, GetShaderiv),
    KALEIDRA_FAKE(CreateProgram, CreateProgram), KALEIDRA_FAKE(DeleteProgram, DeleteProgram),
    KALEIDRA_FAKE(AttachShader, AttachShader), KALEIDRA_FAKE(BindAttribLocation, BindAttribLocation),
    KALEIDRA_FAKE(LinkProgram, LinkProgram), KALEIDRA_FAKE(GetProgramiv, GetProgramiv),
    KALEIDRA_FAKE(UseProgram, UseProgram),   KALEIDRA_FAKE(GetUniformLocation, GetUniformLocation),
    KALEIDRA_FAKE(Uniform1i, Uniform1i),     KALEIDRA_FAKE(Uniform1f, Uniform1f),
    KALEIDRA_FAKE(Uniform2f, Uniform2f),
    KALEIDRA_FAKE(EnableVertexAttribArray, EnableVertexAttribArray),
    KALEIDRA_FAKE(VertexAttribPointer, VertexAttribPointer),
    KALEIDRA_FAKE(DrawArraysInstanced, DrawArraysInstanced), KALEIDRA_FAKE(DrawArraysInstancedARB, DrawArraysInstanced),
    KALEIDRA_FAKE(VertexAttribDivisor, VertexAttribDivisor), KALEIDRA_FAKE(VertexAttribDivisorARB, VertexAttribDivisor),
    KALEIDRA_FAKE(GenVertexArrays, Gen),     KALEIDRA_FAKE(DeleteVertexArrays, Delete),
    KALEIDRA_FAKE(BindVertexArray, BindVertexArray), KALEIDRA_FAKE(GetStringi, GetStringi),
    KALEIDRA_FAKE(BufferStorage, BufferStorage), KALEIDRA_FAKE(MapBufferRange, MapBufferRange),
    KALEIDRA_FAKE(UnmapBuffer, UnmapBuffer), KALEIDRA_FAKE(FenceSync, FenceSync),
    KALEIDRA_FAKE(ClientWaitSync, ClientWaitSync), KALEIDRA_FAKE(DeleteSync, DeleteSync),
};

// Like GLX's loader, it hands out the reset status under either name whether or not the
// context has it: only the version and the extensions say.
void* load(const char* name) {
  if (fake.missing == name) return nullptr;
  if (std::strcmp(name, "glGetGraphicsResetStatus") == 0 || std::strcmp(name, "glGetGraphicsResetStatusARB") == 0)
    return reinterpret_cast<void*>(&GetGraphicsResetStatus);
  for (const Entry& e : ENTRIES)
    if (std::strcmp(e.name, name) == 0) return e.address;
  return nullptr;
}

class GlRendererFakeTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeGl{}; }
};

void describe_every_kind(DrawList& list) {
  list.clear();
  list.set_screen(64, 48);
  list.fill(Rgb{1, 2, 3});
  list.add_line(DrawLine{PointF{1, 1}, PointF{30, 20}, Rgba(255, 0, 0), 2});
  DrawGlow glow;
  glow.origin = PointI{10, 10};
  glow.side = 8;
  glow.center = 4;
  glow.circles[0] = DrawGlowCircle{4, 100};
  glow.circle_count = 1;
  list.add_glow(glow);
  DrawFace& face = list.add_face(5, Rect{20, 20, 12, 12}, 4, 0, 0, 3, 3);
  const PointI points[] = {{20, 20}, {32, 20}, {32, 28}, {26, 32}, {20, 28}};
  std::copy(std::begin(points), std::end(points), list.face_points(face).begin());
  for (int k = 0; k < 5; ++k) face.palette[static_cast<std::size_t>(k)] = Rgb{10 * k + 1, 20 * k + 2, 30 * k + 3};
  BlockColumn column;
  column.first_index = 3;
  column.steps = {1, 2};
  list.set_column(face, 1, column);
  const std::uint8_t seams[] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
  list.set_seams(face, 0, seams, std::size(seams));
}

DrawList frame_with_every_kind() {
  DrawList list;
  describe_every_kind(list);
  return list;
}

// The byte range of the fake's mapped memory that holds `p`, or nullptr.
const std::vector<std::byte>* storage_holding(const void* p) {
  const auto* b = static_cast<const std::byte*>(p);
  for (const auto& storage : fake.storages)
    if (b >= storage.data() && b < storage.data() + storage.size()) return &storage;
  return nullptr;
}

TEST_F(GlRendererFakeTest, StartsOnAContextOfVersionTwoPointOneOrLater) {
  for (const char* version : {"2.1 Mesa", "3.0", "4.6.0 NVIDIA 550.1"}) {
    fake = FakeGl{};
    fake.version = version;
    EXPECT_NE(GlRenderer::create(load), nullptr) << version;
    EXPECT_NE(fake.vertex_source.find("#version 120"), std::string::npos) << version;
  }
}

TEST_F(GlRendererFakeTest, RefusesWhatItCannotDrawWith) {
  struct Case {
    const char* what;
    void (*arrange)();
  };
  const Case cases[] = {
      {"a context of version 2.0", [] { fake.version = "2.0.1 Old"; }},
      {"a context of version 1.4", [] { fake.version = "1.4"; }},
      {"no version string", [] { fake.version = "unparsable"; }},
      {"a shader that does not compile", [] { fake.compile_ok = false; }},
      {"a program that does not link", [] { fake.link_ok = false; }},
      {"a missing function", [] { fake.missing = "glBufferSubData"; }},
      {"a missing 1.1 function", [] { fake.missing = "glTexSubImage2D"; }},
      {"no instanced drawing in a 4.6 context", [] { fake.missing = "glDrawArraysInstanced"; }},
      {"a 2.1 context without instanced arrays",
       [] {
         fake.version = "2.1 Mesa";
         fake.extensions = "GL_ARB_instanced_arrays_not GL_EXT_other";
       }},
      {"a 2.1 context whose extension does not load",
       [] {
         fake.version = "2.1 Mesa";
         fake.missing = "glVertexAttribDivisorARB";
       }},
      {"a core profile older than 3.3",
       [] {
         fake.version = "3.2 Core";
         fake.profile_mask = CONTEXT_CORE_PROFILE_BIT;
       }},
      {"fewer vertex attributes than the records need", [] { fake.max_attributes = static_cast<GLint>(ATTRIBUTE_COUNT) - 1; }},
      {"a GL error while starting", [] { fake.errors = {NO_ERROR, 0x0505 /* out of memory */}; }},
      {"a core profile without vertex arrays",
       [] {
         fake.profile_mask = CONTEXT_CORE_PROFILE_BIT;
         fake.missing = "glBindVertexArray";
       }},
  };
  for (const Case& c : cases) {
    fake = FakeGl{};
    c.arrange();
    EXPECT_EQ(GlRenderer::create(load), nullptr) << c.what;
  }
  EXPECT_EQ(GlRenderer::create(nullptr), nullptr);
}

TEST_F(GlRendererFakeTest, ACoreProfileGetsTheNewerShadersAndAVertexArray) {
  fake.version = "4.5 (Core Profile) Mesa";
  fake.profile_mask = CONTEXT_CORE_PROFILE_BIT;
  ASSERT_NE(GlRenderer::create(load), nullptr);
  EXPECT_NE(fake.vertex_source.find("#version 150"), std::string::npos);
  EXPECT_GT(fake.vertex_arrays_bound, 0);
}

TEST_F(GlRendererFakeTest, AFrameIsAnInstancedDrawForEachRunOfItsQuads) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  EXPECT_TRUE(fake.divisors_set);
  const DrawList list = frame_with_every_kind();
  ASSERT_TRUE(renderer->draw(list, 64, 48));
  // The line and the glow one draw, the face the next: a line and a glow are a quad each, the
  // five-cornered face one quad over its box that its fragments cut to the outline. Each quad is
  // one instance of a four-corner strip.
  EXPECT_EQ(fake.draws, 2);
  EXPECT_EQ(fake.vertices_per_instance, 4);
  EXPECT_EQ(fake.drawn_instances, 3);
  // One upload of its blocks (column records and seams), one of the frame's palettes.
  EXPECT_EQ(fake.texture_uploads, 2);
}

// Mesa's threaded layer keeps a copy of a program's uniforms for every frame in which one
// changed, or in which a program was bound again: as the scene's time goes on, a frame after the
// first binds no program and no uniform takes a value it did not have in the first frame,
// although its runs go lines, face, lines.
TEST_F(GlRendererFakeTest, ASteadyFrameBindsNoProgramAndChangesNoUniform) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  DrawList list = frame_with_every_kind();
  list.add_line(DrawLine{PointF{2, 40}, PointF{60, 40}, Rgba(255, 255, 255), 2});
  list.set_face_time(1.0);
  ASSERT_TRUE(renderer->draw(list, 64, 48));
  EXPECT_EQ(fake.programs_bound, 1) << "one program, bound once";
  EXPECT_EQ(fake.draws, 3);
  const auto floats = fake.floats_set;
  const auto pairs = fake.pairs_set;
  ASSERT_FALSE(pairs.empty());
  for (const double t : {2.5, 600.0, 36000.25}) {
    fake.floats_set.clear();
    fake.pairs_set.clear();
    fake.programs_bound = 0;
    fake.draws = 0;
    list.set_face_time(t);
    ASSERT_TRUE(renderer->draw(list, 64, 48));
    EXPECT_EQ(fake.draws, 3) << "at " << t << " s";
    EXPECT_EQ(fake.programs_bound, 0) << "at " << t << " s";
    for (const GLfloat v : fake.floats_set)
      EXPECT_NE(std::find(floats.begin(), floats.end(), v), floats.end()) << "at " << t << " s: " << v;
    for (const auto& v : fake.pairs_set)
      EXPECT_NE(std::find(pairs.begin(), pairs.end(), v), pairs.end()) << "at " << t << " s: " << v[0] << ", " << v[1];
  }
}

// Each attribute has a location of its own within the 16 every GL 2.1 context has, the face
// record's after the line and glow record's. Every array is on at every draw, so that none is
// read at its current value (Mesa's threaded layer keeps memory each time the arrays of such a
// draw change); a face's run reads other corners than a line's and glow's, which tell the
// shaders its kind.
TEST_F(GlRendererFakeTest, EachRecordKindDrawsWithItsOwnAttributes) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  const std::vector<std::string> quad_names = {"a_color", "a_place", "a_sizes", "a_alphas"};
  const std::vector<std::string> face_names = {"a_points01", "a_points23", "a_points45", "a_points67",
                                               "a_box",      "a_grid",     "a_blocks"};
  ASSERT_EQ(fake.attribute_locations.size(), 1 + quad_names.size() + face_names.size());
  EXPECT_EQ(fake.attribute_locations.at("a_corner"), 0u);
  std::set<GLuint> quad_arrays, face_arrays, all;
  for (const auto& name : quad_names) quad_arrays.insert(fake.attribute_locations.at(name));
  for (const auto& name : face_names) face_arrays.insert(fake.attribute_locations.at(name));
  for (const auto& [name, location] : fake.attribute_locations) {
    EXPECT_LT(location, 16u) << name;
    EXPECT_NE(fake.vertex_source.find(" " + name + ";"), std::string::npos) << name;
    all.insert(location);
  }
  EXPECT_EQ(all.size(), fake.attribute_locations.size()) << "two attributes share a location";
  EXPECT_LT(*quad_arrays.rbegin(), *face_arrays.begin());

  DrawList list = frame_with_every_kind();
  list.add_line(DrawLine{PointF{2, 40}, PointF{60, 40}, Rgba(255, 255, 255), 2});
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    fake.arrays_on_at_draw.clear();
    fake.corners_at_draw.clear();
    ASSERT_TRUE(renderer->draw(list, 64, 48));
    // Lines and the glow, the face, the last line.
    ASSERT_EQ(fake.arrays_on_at_draw.size(), 3u);
    for (const auto& on : fake.arrays_on_at_draw) EXPECT_EQ(on, all);
    ASSERT_EQ(fake.corners_at_draw.size(), 3u);
    EXPECT_NE(fake.corners_at_draw[1], fake.corners_at_draw[0]);
    EXPECT_EQ(fake.corners_at_draw[2], fake.corners_at_draw[0]);
  }
}

TEST_F(GlRendererFakeTest, AllFacesBlocksGoUpInOneUpload) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  DrawList list = frame_with_every_kind();
  DrawFace& second = list.add_face(4, Rect{40, 4, 8, 8}, 2, 0, 0, 4, 4);
  const PointI points[] = {{40, 4}, {48, 4}, {48, 12}, {40, 12}};
  std::copy(std::begin(points), std::end(points), list.face_points(second).begin());
  list.add_line(DrawLine{PointF{2, 40}, PointF{60, 40}, Rgba(255, 255, 255), 2});
  ASSERT_TRUE(renderer->draw(list, 64, 48));
  // The blocks of both faces in one upload, the palettes in another.
  EXPECT_EQ(fake.texture_uploads, 2);
  // Runs in painter's order: the line and the glow, the two faces, the last line.
  EXPECT_EQ(fake.draws, 3);
  EXPECT_EQ(fake.drawn_instances, 2 + 1 + 1 + 1);
}

// A face the record cannot hold, with more points than it has room for or a point too far out
// to be decided exactly, goes as the rectangles of its rows' spans, rows alike in one: an L of
// two such runs of rows is two instances, however many points it has.
TEST_F(GlRendererFakeTest, AFaceTheRecordCannotHoldGoesAsItsSpans) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  const std::vector<PointI> many = {{40, 4}, {44, 4}, {48, 4},  {48, 8}, {44, 8},
                                    {44, 10}, {44, 12}, {42, 12}, {40, 12}};
  const std::vector<PointI> far = {{-20000, 4}, {48, 4}, {48, 8}, {44, 8}, {44, 12}, {-20000, 12}};
  for (const auto& points : {many, far}) {
    DrawList list;
    list.clear();
    list.set_screen(64, 48);
    list.fill(Rgb{1, 2, 3});
    const int left = points[0].x;
    DrawFace& face = list.add_face(points.size(), Rect{left, 4, 48 - left, 8}, 4, 0, 0, 2, 2);
    std::copy(points.begin(), points.end(), list.face_points(face).begin());
    const int draws = fake.draws;
    const GLsizei instances = fake.drawn_instances;
    ASSERT_TRUE(renderer->draw(list, 64, 48));
    EXPECT_EQ(fake.draws - draws, 1) << points.size() << " points";
    EXPECT_EQ(fake.drawn_instances - instances, 2) << points.size() << " points";
  }
}

TEST_F(GlRendererFakeTest, ReportsAGlErrorAndALostContext) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  const DrawList list = frame_with_every_kind();
  EXPECT_TRUE(renderer->draw(list, 64, 48));
  fake.errors = {0x0502 /* invalid operation */};
  EXPECT_FALSE(renderer->draw(list, 64, 48));
  EXPECT_TRUE(renderer->draw(list, 64, 48)) << "an error is reported once";
  fake.errors = {CONTEXT_LOST, CONTEXT_LOST, CONTEXT_LOST};
  EXPECT_FALSE(renderer->draw(list, 64, 48));
  fake.errors.clear();
  fake.reset_status = 0x8253;  // guilty context reset
  EXPECT_FALSE(renderer->draw(list, 64, 48));
}

// GL counts window rows from the bottom: a screen kept at the top left of a framebuffer taller
// or shorter than it sits that much higher or lower in GL's rows, and its pixels' rows are
// counted down from the framebuffer's top.
TEST_F(GlRendererFakeTest, TheScreenLiesAtTheTopLeftOfTheFramebuffer) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  const DrawList list = frame_with_every_kind();
  struct Case {
    int framebuffer_height;
    GLint viewport_y;
  };
  for (const Case& c : {Case{48, 0}, Case{100, 52}, Case{30, -18}}) {
    SCOPED_TRACE(c.framebuffer_height);
    fake.floats_set.clear();
    ASSERT_TRUE(renderer->draw(list, 64, 48, c.framebuffer_height));
    EXPECT_EQ(fake.viewport[0], 0);
    EXPECT_EQ(fake.viewport[1], c.viewport_y);
    EXPECT_EQ(fake.viewport[2], 64);
    EXPECT_EQ(fake.viewport[3], 48);
    // The top row, set when it changes.
    EXPECT_EQ(fake.floats_set, (std::vector<GLfloat>(1, static_cast<GLfloat>(c.framebuffer_height))));
  }
}

TEST_F(GlRendererFakeTest, AsksTheResetStatusOnlyOfAContextThatHasIt) {
  struct Case {
    const char* what;
    const char* version;
    GLint profile_mask;
    const char* extensions;
    bool asked;
  };
  constexpr const char* INSTANCED = "GL_ARB_instanced_arrays ";
  const std::string khr = std::string(INSTANCED) + "GL_KHR_robustness";
  const std::string arb = std::string(INSTANCED) + "GL_ARB_robustness";
  const std::string neither = std::string(INSTANCED) + "GL_ARB_robustness_isolation GL_KHR_robust";
  const Case cases[] = {
      {"4.4 compatibility without robustness", "4.4", 0, neither.c_str(), false},
      {"2.1 without robustness", "2.1 Mesa", 0, neither.c_str(), false},
      {"4.4 core without robustness", "4.4 (Core Profile)", CONTEXT_CORE_PROFILE_BIT, neither.c_str(), false},
      {"4.5 with no extension named", "4.5", 0, INSTANCED, true},
      {"3.3 compatibility with KHR_robustness", "3.3", 0, khr.c_str(), true},
      {"2.1 with ARB_robustness", "2.1 Mesa", 0, arb.c_str(), true},
      {"3.3 core with KHR_robustness in its glGetStringi list", "3.3 (Core Profile)", CONTEXT_CORE_PROFILE_BIT,
       khr.c_str(), true},
      {"4.4 core with ARB_robustness in its glGetStringi list", "4.4 (Core Profile)", CONTEXT_CORE_PROFILE_BIT,
       arb.c_str(), true},
  };
  const DrawList list = frame_with_every_kind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeGl{};
    fake.version = c.version;
    fake.profile_mask = c.profile_mask;
    fake.extensions = c.extensions;
    auto renderer = GlRenderer::create(load);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->draw(list, 64, 48));
    EXPECT_TRUE(renderer->draw(list, 64, 48));
    if (c.asked) {
      EXPECT_EQ(fake.reset_status_calls, 2);
      // A reset it reports still ends GL drawing.
      fake.reset_status = 0x8254;  // innocent context reset
      EXPECT_FALSE(renderer->draw(list, 64, 48));
    } else {
      EXPECT_EQ(fake.reset_status_calls, 0);
      // What it would say is never heard: the context's owner decides whether it was lost.
      fake.reset_status = 0x8254;
      EXPECT_TRUE(renderer->draw(list, 64, 48));
      EXPECT_EQ(fake.reset_status_calls, 0);
    }
  }
}

// Where the context has buffer storage (4.4, or ARB_buffer_storage from 3.2 on), the list's quads
// are written by the describer straight into the mapped ring and the face records where they are
// made, and nothing is copied with glBufferSubData; elsewhere both are copied. Either way the
// draws read the very records a list of the list's own memory holds.
TEST_F(GlRendererFakeTest, TheRecordsAreWrittenIntoAMappedRingWhereTheContextHasOne) {
  struct Case {
    const char* what;
    const char* version;
    const char* extensions;
    const char* missing;
    bool mapped;
  };
  const Case cases[] = {
      {"4.6", "4.6.0 Fake", "", "", true},
      {"4.4 core", "4.4 (Core Profile)", "", "", true},
      {"3.3 with ARB_buffer_storage", "3.3", "GL_ARB_buffer_storage", "", true},
      {"3.3 without it", "3.3", "GL_ARB_buffer_storage_not", "", false},
      {"3.1 with ARB_buffer_storage but no sync objects", "3.1",
       "GL_ARB_instanced_arrays GL_ARB_buffer_storage", "", false},
      {"4.6 whose glBufferStorage does not load", "4.6.0 Fake", "", "glBufferStorage", false},
      {"4.6 whose glFenceSync does not load", "4.6.0 Fake", "", "glFenceSync", false},
  };
  DrawList plain;
  describe_every_kind(plain);
  FrameRecords plain_records;
  plain_records.build(plain);
  ASSERT_EQ(plain_records.faces().size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeGl{};
    fake.version = c.version;
    fake.extensions = c.extensions;
    if (std::strstr(c.version, "Core") != nullptr) fake.profile_mask = CONTEXT_CORE_PROFILE_BIT;
    fake.missing = c.missing;
    auto renderer = GlRenderer::create(load);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->writes_mapped(), c.mapped);
    DrawList list;
    list.set_quad_arena(renderer->quad_arena());
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      describe_every_kind(list);
      fake.buffered_bytes = 0;
      fake.places_at_draw.clear();
      fake.points_at_draw.clear();
      fake.uploads.clear();
      ASSERT_TRUE(renderer->draw(list, 64, 48));
      ASSERT_EQ(fake.places_at_draw.size(), 2u);
      EXPECT_EQ(list.quads_in_arena(), c.mapped);
      // The blocks, then the palettes, each in one upload from the program's memory, mapped ring
      // or not: the blocks straight from the list.
      ASSERT_EQ(fake.uploads.size(), 2u);
      EXPECT_EQ(fake.uploads[0].pixels, reinterpret_cast<std::uintptr_t>(list.block_words().data()));
      EXPECT_NE(fake.uploads[1].pixels, 0u);
      if (!c.mapped) {
        EXPECT_TRUE(fake.storages.empty());
        EXPECT_EQ(fake.buffered_bytes, 2 * sizeof(DrawQuad) + sizeof(FaceRecord));
        continue;
      }
      EXPECT_EQ(fake.buffered_bytes, 0u);
      ASSERT_EQ(fake.storages.size(), 1u);
      const std::byte* ring = fake.storages.front().data();
      EXPECT_EQ(storage_holding(list.quads().data()), &fake.storages.front()) << "the quads lie in the ring";
      // What the draws point at is what a list of its own memory holds.
      const std::byte* quads = ring + fake.places_at_draw[0] - offsetof(DrawQuad, place);
      EXPECT_EQ(static_cast<const void*>(quads), static_cast<const void*>(list.quads().data()));
      EXPECT_EQ(std::memcmp(quads, plain.quads().data(), 2 * sizeof(DrawQuad)), 0);
      const std::byte* faces = ring + fake.points_at_draw[1] - offsetof(FaceRecord, points);
      EXPECT_EQ(std::memcmp(faces, plain_records.faces().data(), sizeof(FaceRecord)), 0);
    }
  }
}

// A frame's fence is asked without waiting when its stretch of the ring comes round again: a
// frame the GPU has drawn never makes one wait. Only when the GPU is behind does a wait block,
// with the commands flushed, and then on a frame at least two before the one just drawn (the
// ring holds three frames and more); and never is a stretch handed out that a frame the GPU has
// not finished reads.
TEST_F(GlRendererFakeTest, AFenceWaitBlocksOnlyWhenTheGpuIsBehind) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->writes_mapped());
  DrawList list;
  list.set_quad_arena(renderer->quad_arena());
  struct Read {
    long fence;
    const std::byte *lo, *hi;
  };
  std::vector<Read> reads;  // what each frame's draws read, by the fence after them
  const auto frame = [&] {
    list.clear();
    list.set_screen(64, 48);
    list.reserve_quads(20'000);
    for (int k = 0; k < 20'000; ++k)
      list.add_line(DrawLine{PointF{1, 1}, PointF{30, static_cast<double>(k % 40)}, Rgba(255, 0, 0), 2});
    ASSERT_TRUE(list.quads_in_arena());
    const auto* lo = reinterpret_cast<const std::byte*>(list.quads().data());
    const auto* hi = lo + list.quads().size_bytes();
    for (const Read& r : reads) {
      if (r.fence > fake.gpu_done) {
        EXPECT_FALSE(r.lo < hi && lo < r.hi) << "over what frame " << r.fence << " reads";
      }
    }
    ASSERT_TRUE(renderer->draw(list, 64, 48));
    reads.push_back(Read{fake.fences, lo, hi});
  };
  for (int k = 0; k < 30; ++k) frame();
  EXPECT_EQ(fake.fences, 30);
  ASSERT_FALSE(fake.waits.empty()) << "the ring came round without asking a fence";
  for (const auto& wait : fake.waits) EXPECT_EQ(wait.timeout, 0u) << "a wait on fence " << wait.fence;
  EXPECT_EQ(fake.buffered_bytes, 0u);

  fake.gpu_done = fake.fences;  // the GPU stops here, and goes on only while a wait blocks
  fake.waits.clear();
  for (int k = 0; k < 10; ++k) {
    const long drawn = fake.fences;
    const std::size_t waits = fake.waits.size();
    frame();
    for (std::size_t w = waits; w < fake.waits.size(); ++w)
      if (fake.waits[w].timeout != 0) {
        EXPECT_NE(fake.waits[w].flags & SYNC_FLUSH_COMMANDS_BIT, 0u);
        EXPECT_LE(fake.waits[w].fence, drawn - 2) << "a wait on a frame the ring still had room beside";
      }
  }
  EXPECT_TRUE(std::any_of(fake.waits.begin(), fake.waits.end(), [](const auto& w) { return w.timeout != 0; }))
      << "the GPU fell behind and no wait blocked";
  renderer.reset();
  EXPECT_EQ(fake.fences_deleted, fake.fences) << "every fence is deleted";
}

// A list that writes more quads than its describer reserved, past what the ring can give it in
// place, carries on in its own memory with every quad it wrote; that frame goes up by a copy,
// and the next one, the ring grown for it, is written in place again.
TEST_F(GlRendererFakeTest, AListThatOutgrowsItsRoomKeepsEveryQuad) {
  auto renderer = GlRenderer::create(load);
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->writes_mapped());
  DrawList list;
  list.set_quad_arena(renderer->quad_arena());
  DrawList plain;
  constexpr int COUNT = 60'000;  // 1.9 MB of quads, beyond what the first ring can extend
  const auto describe = [](DrawList& l) {
    l.clear();
    l.set_screen(64, 48);
    l.reserve_quads(16);
    for (int k = 0; k < COUNT; ++k)
      l.add_line(DrawLine{PointF{1, 1}, PointF{static_cast<double>(k % 60), 20}, Rgba(k % 256, 0, 0), 2});
  };
  describe(plain);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    describe(list);
    EXPECT_EQ(list.quads_in_arena(), frame == 1);
    ASSERT_EQ(list.quads().size(), plain.quads().size());
    EXPECT_EQ(std::memcmp(list.quads().data(), plain.quads().data(), COUNT * sizeof(DrawQuad)), 0);
    fake.buffered_bytes = 0;
    fake.drawn_instances = 0;
    ASSERT_TRUE(renderer->draw(list, 64, 48));
    EXPECT_EQ(fake.drawn_instances, COUNT);
    EXPECT_EQ(fake.buffered_bytes, frame == 0 ? COUNT * sizeof(DrawQuad) : 0u);
  }
}

}  // namespace
}  // namespace kaleidra

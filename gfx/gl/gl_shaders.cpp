/*
 * Builds the single GL program that draws lines, glows and faces, so going from one kind of run to
 * the other needs no change of program. The vertex shader places an instance's four corners and
 * passes its record on in varyings; the fragment shader rounds those back to whole numbers and
 * decides each pixel from them, discarding what lies outside the shape. One pair of sources serves
 * both GLSL versions: a short preamble in front of each picks the version and maps the old
 * keywords to the new. make_program compiles and links them, looks up the uniforms and leaves the
 * program bound; delete_program undoes that. Failures come back as 0 or false, and nothing is
 * logged.
 */
#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

// The corners of an instance's strip, (0, 0) (1, 0) (0, 1) (1, 1): a line runs along x from
// start to end, y across it; a glow's square and a face's quad take them as they come.
// Pixel (x, y) is the one whose centre the fragment stands at, counted from the top left as on
// the software screen: GL counts rows from the bottom of the framebuffer, which may be taller
// or shorter than the screen when the window was resized from outside, so the rows are counted
// down from the framebuffer's top (u_top), where the screen's first row lies. Values that are the same at every vertex are interpolated all the same
// and may come out a hair off a whole number, so they are rounded before use.

// What the vertex shader hands the fragment shader, declared once for both (the preambles
// make `varying` the stage's `out` or `in` on a core profile).
constexpr const char* VARYINGS = R"(
varying float v_kind;
varying vec4 v_record0;
varying vec4 v_record1;
varying vec4 v_record2;
varying vec4 v_record3;
varying vec4 v_record4;
varying vec4 v_record5;
varying vec4 v_record6;
)";

// One record an instance: a face when the run's corners say so (a_corner.z), else a line or a
// glow by the colour's fourth byte. The varyings carry what the fragments of the
// instance's kind read, a line's or glow's in the first three, a face's in all seven (see the
// fragment shader); seven four-vectors and the kind stay within the 32 floats GL 2.1 promises.
constexpr const char* VERTEX_SOURCE = R"(
uniform vec2 u_screen;
attribute vec3 a_corner;
attribute vec4 a_color;
attribute vec4 a_place;
attribute vec4 a_sizes;
attribute vec4 a_alphas;
attribute vec4 a_points01;
attribute vec4 a_points23;
attribute vec4 a_points45;
attribute vec4 a_points67;
attribute vec4 a_box;
attribute vec4 a_grid;
attribute vec4 a_blocks;
void main() {
  vec2 position;
  v_kind = a_corner.z;
  if (a_corner.z > 0.5) {
    // A face's instance covers the bounds of its points within its box (the software painter
    // clips the outline to the box); its fragments keep the pixels the outline winds around.
    vec4 lo4 = min(min(a_points01, a_points23), min(a_points45, a_points67));
    vec4 hi4 = max(max(a_points01, a_points23), max(a_points45, a_points67));
    vec2 lo = max(min(lo4.xy, lo4.zw), a_box.xy);
    vec2 hi = max(min(max(hi4.xy, hi4.zw), a_box.xy + a_box.zw), lo);
    position = mix(lo, hi, a_corner.xy);
    v_record0 = a_points01;
    v_record1 = a_points23;
    v_record2 = a_points45;
    v_record3 = a_points67;
    v_record4 = a_box;
    v_record5 = a_grid;
    v_record6 = a_blocks;
  } else {
    // The colour, then a glow's surface and circles (all zero for a line).
    v_record0 = vec4(a_color.rgb / 255.0, 1.0);
    if (a_color.w < 0.5) {
      // A line from a_place.xy to a_place.zw, a_sizes.x wide: the rectangle around the segment,
      // half the width to each side and past each end; a point has no direction and becomes the
      // square around it.
      vec2 d = a_place.zw - a_place.xy;
      float len = length(d);
      vec2 u = len > 0.0 ? d / len : vec2(1.0, 0.0);
      float h = a_sizes.x * 0.5;
      vec2 n = vec2(-u.y, u.x) * h;
      position = mix(a_place.xy - u * h, a_place.zw + u * h, a_corner.x) + n * (1.0 - 2.0 * a_corner.y);
      v_record1 = vec4(0.0);
      v_record2 = vec4(0.0);
    } else {
      // A glow: its surface's corner a_place.xy and side a_place.z, the circles' centre a_place.w
      // from the corner on both axes; each circle's radius and alpha as one number.
      position = a_place.xy + a_place.z * a_corner.xy;
      v_record1 = vec4(1.0, a_place.xy + a_place.w, 0.0);
      v_record2 = a_sizes * 256.0 + a_alphas;
    }
    v_record3 = vec4(0.0);
    v_record4 = vec4(0.0);
    v_record5 = vec4(0.0);
    v_record6 = vec4(0.0);
  }
  gl_Position = vec4(position.x / u_screen.x * 2.0 - 1.0, 1.0 - position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// Worked numbers for the arithmetic below. A ring of radius 10 and alpha 128 arrives as 10 * 256 +
// 128 = 2688; dividing by 256 and flooring gives back 10, the remainder 128, and the ring covers
// centres with d up to 400. For an edge from (0, 0) to (2, 4), pixel (1, 1) has its centre at (3,
// 3) and d is (4, 8): 3 * 8 = 24 exceeds 3 * 4 = 12, so it is right of the edge. With a seam base
// of 5 and 10 rows, block (2, 3) is bit 28: texel 0, fourth byte, divided by 16.
constexpr const char* FRAGMENT_SOURCE = R"(
uniform float u_top;
uniform vec2 u_atlas;
uniform vec2 u_palette_size;
uniform sampler2D u_blocks;
uniform sampler2D u_palettes;
// A line's or a glow's pixel: the colour (v_record0), opaque for a line; a glow (v_record1: 1,
// the circles' centre) by fill_circle's rule, circle after circle (v_record2), each replacing
// the alpha of the ones before.
vec4 line_glow_color(vec2 pixel) {
  vec4 glow = floor(v_record1 + 0.5);
  if (glow.x < 0.5) return vec4(v_record0.rgb, 1.0);
  vec2 t = 2.0 * (pixel - glow.yz) + 1.0;
  float d = dot(t, t);
  float alpha = 0.0;
  vec4 rings = floor(v_record2 + 0.5);
  for (int k = 0; k < 4; ++k) {
    float radius = floor(rings[k] / 256.0);
    if (radius >= 1.0 && d <= 4.0 * radius * radius) alpha = rings[k] - radius * 256.0;
  }
  if (alpha < 0.5) discard;
  return vec4(v_record0.rgb, alpha / 255.0);
}
// A face's pixel: its points two by two in v_record0 .. v_record3, its box, grid and blocks in
// v_record4 .. v_record6.
// polygon_spans' rule in doubled coordinates, where a pixel centre is (2x + 1, 2y + 1) and a
// point (2x, 2y): a centre never lies on a point's row, and lies right of an edge when it is
// strictly right of where the edge crosses its row (a centre on the edge counts as left of it).
// Each edge the centre's row crosses adds its direction, +1 downwards, when the centre is right
// of it; the pixel is the face's when the sum is not zero.
//
// Right of the edge from top t to bottom t + d, for a centre t + r with 0 < r.y < d.y and r.x
// strictly between 0 and d.x: r.x d.y > r.y d.x. With every point within 2^14 of the origin all
// four magnitudes are below 2^16 + 1, so the products fit 32 bits unsigned; in single precision
// each product is split at 256, every part exact below 2^24, and the sum that is rounded keeps
// its sign.
#if __VERSION__ >= 130
bool right_of(vec2 r, vec2 d) {
  uint a = uint(abs(r.x)), b = uint(d.y), c = uint(r.y), e = uint(abs(d.x));
  return d.x > 0.0 ? a * b > c * e : a * b < c * e;
}
#else
bool right_of(vec2 r, vec2 d) {
  float a = abs(r.x), b = d.y, c = r.y, e = abs(d.x);
  float a_hi = floor(a / 256.0), c_hi = floor(c / 256.0);
  float a_lo = a - a_hi * 256.0, c_lo = c - c_hi * 256.0;
  float difference = (a_hi * b - c_hi * e) * 256.0 + (a_lo * b - c_lo * e);
  return d.x > 0.0 ? difference > 0.0 : difference < 0.0;
}
#endif
float winding(vec2 from, vec2 to, vec2 centre) {
  vec2 top = from.y < to.y ? from : to;
  vec2 bottom = from.y < to.y ? to : from;
  if (centre.y < top.y || centre.y > bottom.y) return 0.0;
  float direction = from.y < to.y ? 1.0 : -1.0;
  if (centre.x > max(top.x, bottom.x)) return direction;
  if (centre.x < min(top.x, bottom.x)) return 0.0;
  return right_of(centre - top, bottom - top) ? direction : 0.0;
}
// Texel `at` of the block texture, counted row after row, its four bytes as 0..255.
vec4 block_texel(float at) {
  vec2 texel = vec2(mod(at, u_atlas.x), floor(at / u_atlas.x));
  return floor(texture2D(u_blocks, (texel + 0.5) / u_atlas) * 255.0 + 0.5);
}
vec4 face_color(vec2 pixel) {
  vec2 centre = 2.0 * pixel + 1.0;
  vec4 p01 = 2.0 * floor(v_record0 + 0.5);
  vec4 p23 = 2.0 * floor(v_record1 + 0.5);
  vec4 p45 = 2.0 * floor(v_record2 + 0.5);
  vec4 p67 = 2.0 * floor(v_record3 + 0.5);
  float around = winding(p01.xy, p01.zw, centre) + winding(p01.zw, p23.xy, centre) + winding(p23.xy, p23.zw, centre) +
                 winding(p23.zw, p45.xy, centre) + winding(p45.xy, p45.zw, centre) + winding(p45.zw, p67.xy, centre) +
                 winding(p67.xy, p67.zw, centre) + winding(p67.zw, p01.xy, centre);
  if (around == 0.0) discard;
  // The box (x, y, w, h); the number of the box's first block's seam bit, the grid's rows, the
  // block pitch and the face's palette row; the number the box's first column's record would
  // have, and the grid's first row (then the waves' phases).
  vec4 box = floor(v_record4 + 0.5);
  vec4 grid = floor(v_record5 + 0.5);
  vec4 blocks = floor(v_record6 + 0.5);
  float pitch = grid.z;
  vec2 local = pixel - box.xy;
  vec2 cell = floor((local + 0.5) / pitch);
  vec2 within = local - cell * pitch;
  // A seam: the block leaves its cell's last row and column to what lies below. The seam bits
  // lie a bit a block, column after column, the lowest bit of each byte first, four bytes a
  // texel: block (column, row) of the box is bit base + column * rows + row.
  float bit = grid.x + cell.x * grid.y + cell.y;
  float byte = floor(bit / 8.0);
  float texel = floor(byte / 4.0);
  float flags = dot(block_texel(texel), vec4(equal(vec4(byte - 4.0 * texel), vec4(0.0, 1.0, 2.0, 3.0))));
  float seam = mod(floor(flags / exp2(bit - byte * 8.0)), 2.0);
  if (seam > 0.5 && max(within.x, within.y) > pitch - 1.5) discard;
  // The block's palette index: its column's first, plus each of the column's steps at or above
  // its row. A column's record is two texels: the first index, then the two steps as 16-bit
  // numbers.
  float record = 2.0 * (blocks.x + cell.x);
  float first = block_texel(record).r;
  vec4 steps = block_texel(record + 1.0);
  float row = cell.y - blocks.y;
  vec2 step_rows = steps.xz + 256.0 * steps.yw;
  float index = first + step(step_rows.x, row) + step(step_rows.y, row);
  index = index - 5.0 * floor(index / 5.0);
  // The block's palette colour (row `face` of the palette texture) shaded by the three waves,
  // truncated toward zero as the software painter's are.
  vec2 palette_at = (vec2(index, grid.w) + 0.5) / u_palette_size;
  vec3 base = floor(texture2D(u_palettes, palette_at).rgb * 255.0 + 0.5);
  vec2 ratio = cell * pitch / box.zw;
  // The waves' two time phases come with the record: a uniform whose value changes every frame
  // makes some drivers keep a copy of the uniforms a frame for the life of the context.
  vec2 phase = v_record6.zw;
  vec3 waves = vec3(float(int(50.0 * sin(ratio.x * 4.0 + phase.x))),
                    float(int(50.0 * cos(ratio.y * 4.0 + phase.x))),
                    float(int(50.0 * sin((ratio.x + ratio.y) * 3.0 + phase.y))));
  return vec4(clamp(base + waves, 0.0, 255.0) / 255.0, 1.0);
}
void main() {
  vec2 pixel = floor(vec2(gl_FragCoord.x, u_top - gl_FragCoord.y));
  gl_FragColor = v_kind > 0.5 ? face_color(pixel) : line_glow_color(pixel);
}
)";

// GLSL 1.20 has attribute, varying, texture2D and gl_FragColor of its own, so the version line is
// enough and the sources go through as written.
constexpr const char* LEGACY_VERTEX_PREAMBLE = "#version 120\n";
// Under this version __VERSION__ is 120, so right_of takes its floating-point branch, with the
// products split at 256.
constexpr const char* LEGACY_FRAGMENT_PREAMBLE = "#version 120\n";
// The sources are written with the older keywords; here a varying is what the vertex stage writes,
// hence `out`.
constexpr const char* CORE_VERTEX_PREAMBLE = "#version 150\n#define attribute in\n#define varying out\n";
// The same varyings are read in this stage, hence `in`. A core profile has no gl_FragColor, so a
// declared output stands in for it under that name. With __VERSION__ at 150, right_of compares
// unsigned integer products instead.
constexpr const char* CORE_FRAGMENT_PREAMBLE =
    "#version 150\n#define varying in\n#define texture2D texture\nout vec4 kaleidra_color;\n"
    "#define gl_FragColor kaleidra_color\n";

// Returns a shader the caller must delete, or 0 when it could not be created or did not compile;
// after a failure nothing is left allocated.
GLuint compile(const Functions& f, GLenum type, const char* preamble, const char* source) {
  const GLuint shader = f.CreateShader(type);
  if (shader == 0) return 0;
  // The order matters: #version has to come before everything else in a shader, and the preamble's
  // macros must be defined before VARYINGS and the source use the words they replace.
  const GLchar* parts[] = {preamble, VARYINGS, source};
  // With no array of lengths, GL reads each part up to its terminating null, and it copies the
  // text during the call.
  f.ShaderSource(shader, 3, parts, nullptr);
  f.CompileShader(shader);
  GLint ok = 0;
  f.GetShaderiv(shader, COMPILE_STATUS, &ok);
  // A shader that failed to compile is still an object, so it is deleted before 0 is returned.
  if (ok == 0) {
    f.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// The program of the two sources with `attributes` at locations 0, 1, ...; 0 when it fails.
GLuint link(const Functions& f, bool core, const char* vertex_source, const char* fragment_source,
            const char* const (&attributes)[ATTRIBUTE_COUNT]) {
  const GLuint vs = compile(f, VERTEX_SHADER, core ? CORE_VERTEX_PREAMBLE : LEGACY_VERTEX_PREAMBLE, vertex_source);
  // Compiled even when the vertex shader has failed; the checks further down accept either one
  // being 0.
  const GLuint fs =
      compile(f, FRAGMENT_SHADER, core ? CORE_FRAGMENT_PREAMBLE : LEGACY_FRAGMENT_PREAMBLE, fragment_source);
  // A program is made when both stages compiled. Otherwise it stays 0, and the code falls through
  // to delete whichever shader does exist.
  const GLuint program = vs != 0 && fs != 0 ? f.CreateProgram() : 0;
  if (program != 0) {
    f.AttachShader(program, vs);
    f.AttachShader(program, fs);
    // Locations bound by name take effect at the next link, so this has to come before
    // LinkProgram. The attribute pointers are set by these fixed numbers, without asking the
    // program where its attributes ended up.
    for (GLuint k = 0; k < ATTRIBUTE_COUNT; ++k) f.BindAttribLocation(program, k, attributes[k]);
    f.LinkProgram(program);
  }
  // Runs on success and failure alike. A shader still attached to a program is just marked for
  // deletion and goes when the program does, so link hands its caller a single object to own.
  if (vs != 0) f.DeleteShader(vs);
  if (fs != 0) f.DeleteShader(fs);
  if (program == 0) return 0;
  GLint ok = 0;
  f.GetProgramiv(program, LINK_STATUS, &ok);
  // Deleting the program also releases the two attached shaders marked above.
  if (ok == 0) {
    f.DeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

// Needs the context current and the functions loaded. On success the program is left in use, which
// begin_frame relies on: it sets uniforms without binding the program first. On failure the id is
// 0, so a later delete_program has nothing to delete.
bool make_program(const Functions& f, bool core, Program& program) {
  // A name's position here is its attribute location: a_grid, the eleventh, gets location 10,
  // which is ATTRIBUTE_GRID. a_corner comes first, at location 0.
  static constexpr const char* ATTRIBUTES[ATTRIBUTE_COUNT] = {
      "a_corner",   "a_color",    "a_place",    "a_sizes", "a_alphas", "a_points01",
      "a_points23", "a_points45", "a_points67", "a_box",   "a_grid",   "a_blocks"};
  // These checks tie the constants used for the attribute pointers to the positions above. They
  // compare numbers and cannot see the strings, so a change of order in ATTRIBUTES has to be made
  // in the constants and here as well.
  static_assert(ATTRIBUTE_COLOR == 1 && ATTRIBUTE_PLACE == 2 && ATTRIBUTE_SIZES == 3 && ATTRIBUTE_ALPHAS == 4);
  static_assert(ATTRIBUTE_POINTS_01 == 5 && ATTRIBUTE_POINTS_23 == 6 && ATTRIBUTE_POINTS_45 == 7 &&
                ATTRIBUTE_POINTS_67 == 8 && ATTRIBUTE_BOX == 9 && ATTRIBUTE_GRID == 10 && ATTRIBUTE_BLOCKS == 11);

  program.id = link(f, core, VERTEX_SOURCE, FRAGMENT_SOURCE, ATTRIBUTES);
  if (program.id == 0) return false;
  // Locations belong to this linked program and are looked up once. The values are left to
  // begin_frame, whose remembered sizes start at -1, so the first frame sets them.
  program.screen = f.GetUniformLocation(program.id, "u_screen");
  program.top = f.GetUniformLocation(program.id, "u_top");
  program.atlas = f.GetUniformLocation(program.id, "u_atlas");
  program.palette_size = f.GetUniformLocation(program.id, "u_palette_size");
  // Uniform1i acts on the program in use, so this must come before the two sampler settings below.
  f.UseProgram(program.id);
  // A sampler holds the number of a texture unit, not a texture's name, and is set as an integer.
  // The units are constants, so setting them once is enough for the program's life.
  f.Uniform1i(f.GetUniformLocation(program.id, "u_blocks"), static_cast<GLint>(BLOCK_UNIT));
  f.Uniform1i(f.GetUniformLocation(program.id, "u_palettes"), static_cast<GLint>(PALETTE_UNIT));
  return true;
}

// May be called on a State whose setup stopped early: the function pointer is tested because
// create destroys the State when load_functions fails, and the id because the program may not have
// been made.
void delete_program(const Functions& f, Program& program) {
  if (f.DeleteProgram != nullptr && program.id != 0) f.DeleteProgram(program.id);
  // Clearing the id and the locations makes a second call do nothing.
  program = Program{};
}

}  // namespace kaleidra::gl

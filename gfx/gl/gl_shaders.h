// The GL renderer's shader program, its sources and its compile and link: one program draws
// the lines and glows of the particles' trails and the prism's faces, each instance by the
// kind of its record.
#pragma once

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"

namespace kaleidra::gl {

// Where the program reads its attributes: the strip's corner at 0 (x, y, and 1 in a face's run,
// 0 in a line's and glow's), a line or glow record's values from 1 on, a face record's after
// those, so that no location changes what it holds with the kind of record a run draws. Every
// array stays on; a run points the other kind's within its own records, where they go unread.
inline constexpr GLuint ATTRIBUTE_CORNER = 0;
inline constexpr GLint CORNER_FLOATS = 3;
// Lines and glows: the colour and kind, where the quad lies, a line's width or a glow's radii,
// a glow's alphas.
inline constexpr GLuint ATTRIBUTE_COLOR = 1;
inline constexpr GLuint ATTRIBUTE_PLACE = 2;
inline constexpr GLuint ATTRIBUTE_SIZES = 3;
inline constexpr GLuint ATTRIBUTE_ALPHAS = 4;
// Faces: the outline's points two by two (0 and 1, 2 and 3, ...), the face's box, its block grid
// and where its blocks lie in the block textures.
inline constexpr GLuint ATTRIBUTE_POINTS_01 = 5;
inline constexpr GLuint ATTRIBUTE_POINTS_23 = 6;
inline constexpr GLuint ATTRIBUTE_POINTS_45 = 7;
inline constexpr GLuint ATTRIBUTE_POINTS_67 = 8;
inline constexpr GLuint ATTRIBUTE_BOX = 9;
inline constexpr GLuint ATTRIBUTE_GRID = 10;
inline constexpr GLuint ATTRIBUTE_BLOCKS = 11;
inline constexpr GLuint ATTRIBUTE_COUNT = 12;
// Each kind's instance attributes, first and one past the last.
inline constexpr GLuint QUAD_ATTRIBUTES_BEGIN = ATTRIBUTE_COLOR, QUAD_ATTRIBUTES_END = ATTRIBUTE_POINTS_01;
inline constexpr GLuint FACE_ATTRIBUTES_BEGIN = ATTRIBUTE_POINTS_01, FACE_ATTRIBUTES_END = ATTRIBUTE_COUNT;
// Every GL 2.1 context has at least this many.
inline constexpr GLint GUARANTEED_ATTRIBUTES = 16;
static_assert(ATTRIBUTE_COUNT <= GUARANTEED_ATTRIBUTES);

// A line/glow record's kind, in its colour's fourth byte.
inline constexpr unsigned char KIND_LINE = QUAD_LINE;
inline constexpr unsigned char KIND_GLOW = QUAD_GLOW;

// The texture units the faces sample.
inline constexpr GLuint BLOCK_UNIT = 0;
inline constexpr GLuint PALETTE_UNIT = 1;

// The one program of the whole frame: binding another program within a frame makes Mesa's
// threaded layer keep a copy of its uniforms each time (see docs/gl-renderer.md).
struct Program {
  GLuint id = 0;
  GLint screen = -1;        // the screen's size in pixels
  GLint top = -1;           // the framebuffer's height: the screen's top row in GL's window rows
  GLint atlas = -1;         // the block texture's size in texels
  GLint palette_size = -1;  // the palette texture's size in texels
};

// Compiles and links it, as GLSL 1.50 for a core profile and 1.20 otherwise, and leaves it
// bound; false when that fails (whatever was made is deleted by delete_program).
bool make_program(const Functions& f, bool core, Program& program);
void delete_program(const Functions& f, Program& program);

}  // namespace kaleidra::gl

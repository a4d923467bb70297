// The GL renderer's two shader programs, their sources and their compile and link: one for
// the lines and glows of the particles' trails (they share a record, so a trail is one draw),
// one for the prism's faces.
#pragma once

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"

namespace kaleidra::gl {

// Where each program reads its attributes. Both take the strip's corner at 0 and values of the
// record from 1 on, so the same arrays stay enabled whichever program draws a run (the lines'
// and glows' program leaves the last one unread).
inline constexpr GLuint ATTRIBUTE_CORNER = 0;
// Lines and glows: the colour and kind, where the quad lies, a line's width or a glow's radii,
// a glow's alphas.
inline constexpr GLuint ATTRIBUTE_COLOR = 1;
inline constexpr GLuint ATTRIBUTE_PLACE = 2;
inline constexpr GLuint ATTRIBUTE_SIZES = 3;
inline constexpr GLuint ATTRIBUTE_ALPHAS = 4;
// Faces: the outline's points two by two (0 and 1, 2 and 3, ...), the face's box, its block grid
// and where its blocks lie in the block textures.
inline constexpr GLuint ATTRIBUTE_POINTS_01 = 1;
inline constexpr GLuint ATTRIBUTE_POINTS_23 = 2;
inline constexpr GLuint ATTRIBUTE_POINTS_45 = 3;
inline constexpr GLuint ATTRIBUTE_POINTS_67 = 4;
inline constexpr GLuint ATTRIBUTE_BOX = 5;
inline constexpr GLuint ATTRIBUTE_GRID = 6;
inline constexpr GLuint ATTRIBUTE_BLOCKS = 7;
inline constexpr GLuint ATTRIBUTE_COUNT = 8;

// A line/glow record's kind, in its colour's fourth byte.
inline constexpr unsigned char KIND_LINE = QUAD_LINE;
inline constexpr unsigned char KIND_GLOW = QUAD_GLOW;

// The texture units the face program samples.
inline constexpr GLuint BLOCK_UNIT = 0;
inline constexpr GLuint PALETTE_UNIT = 1;

struct LineGlowProgram {
  GLuint id = 0;
  GLint screen = -1;  // the screen's size in pixels
  GLint top = -1;     // the framebuffer's height: the screen's top row in GL's window rows
};

struct FaceProgram {
  GLuint id = 0;
  GLint screen = -1;
  GLint top = -1;
  GLint atlas = -1;         // the block texture's size in texels
  GLint palette_size = -1;  // the palette texture's size in texels
};

struct Programs {
  LineGlowProgram lines_and_glows;
  FaceProgram faces;
};

// Compiles and links both, as GLSL 1.50 for a core profile and 1.20 otherwise; false when either
// fails (whatever was made is deleted by delete_programs).
bool make_programs(const Functions& f, bool core, Programs& programs);
void delete_programs(const Functions& f, Programs& programs);

}  // namespace kaleidra::gl

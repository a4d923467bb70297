// The two textures the face program reads: the frame's block stream (every face's column records
// and seam bits) in one, straight from the list, and the faces' palettes in the other, each
// filled by one upload a frame. They grow, never shrink.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"

namespace kaleidra::gl {

// RGBA texels a row of the block texture: a row of the list's block stream.
inline constexpr int ATLAS_WIDTH = static_cast<int>(DrawList::BLOCK_ROW_WORDS) * 2;
inline constexpr int PALETTE_WIDTH = 8;  // a face's five colours, padded
inline constexpr int MAX_PALETTE_ROWS = 1 << 16;

class FaceTextures {
 public:
  // Makes both textures, the block texture on BLOCK_UNIT and the palettes on PALETTE_UNIT, with
  // room for a small frame. `core`: a core profile, which has no luminance textures.
  void make(const Functions& f, bool core, GLint max_texture);
  void destroy(const Functions& f);

  // The frame's blocks and palettes up; false when they do not fit the largest texture the
  // context can make, and the frame's faces cannot be drawn.
  bool upload(const Functions& f, const DrawList& list);

  // Their sizes in texels, as the face program needs them.
  int atlas_height() const { return atlas_height_; }
  int palette_rows() const { return palette_rows_; }

 private:
  void reserve_atlas(const Functions& f, int height);
  void reserve_palettes(const Functions& f, int rows);

  bool core_ = false;
  GLint max_texture_ = 0;
  GLuint atlas_ = 0;
  GLuint palettes_ = 0;
  int atlas_height_ = 0;
  int palette_rows_ = 0;
  std::vector<std::uint32_t> palette_texels_;  // the frame's palettes, a face a row
};

}  // namespace kaleidra::gl

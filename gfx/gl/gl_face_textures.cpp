#include "gfx/gl/gl_face_textures.h"

#include <algorithm>

#include "gfx/gl/gl_records.h"
#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

GLuint make_texture(const Functions& f, GLenum unit) {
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

}  // namespace

void FaceTextures::make(const Functions& f, bool core, GLint max_texture) {
  core_ = core;
  max_texture_ = max_texture;
  palettes_ = make_texture(f, TEXTURE0 + PALETTE_UNIT);
  reserve_palettes(f, 16);
  atlas_ = make_texture(f, TEXTURE0 + BLOCK_UNIT);
  reserve_atlas(f, 16);
}

void FaceTextures::destroy(const Functions& f) {
  if (f.DeleteTextures == nullptr) return;
  if (atlas_ != 0) f.DeleteTextures(1, &atlas_);
  if (palettes_ != 0) f.DeleteTextures(1, &palettes_);
  atlas_ = palettes_ = 0;
}

// The block stream's bytes as RGBA texels, four bytes each in order.
void FaceTextures::reserve_atlas(const Functions& f, int height) {
  if (height <= atlas_height_) return;
  atlas_height_ = std::min(max_texture_, std::max(height + height / 2, 16));
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), ATLAS_WIDTH, atlas_height_, 0, RGBA, UNSIGNED_BYTE, nullptr);
}

void FaceTextures::reserve_palettes(const Functions& f, int rows) {
  if (rows <= palette_rows_) return;
  palette_rows_ = std::max(rows, 16);
  palette_texels_.resize(static_cast<std::size_t>(palette_rows_) * PALETTE_WIDTH);
  f.ActiveTexture(TEXTURE0 + PALETTE_UNIT);
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), PALETTE_WIDTH, palette_rows_, 0, RGBA, UNSIGNED_BYTE,
               nullptr);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
}

bool FaceTextures::upload(const Functions& f, const DrawList& list) {
  // Every face's blocks in one upload, straight from the list: a driver may wait for its own
  // thread on each large upload, so one a frame instead of one a face.
  const auto faces = list.faces();
  const auto words = list.block_words();
  if (!words.empty()) {
    // Seam bits are numbered in single precision in the shader: exact below 2^24.
    if (words.size() * 64 >= (std::size_t{1} << 24)) return false;
    const std::size_t rows = words.size() / DrawList::BLOCK_ROW_WORDS;
    if (rows > static_cast<std::size_t>(max_texture_)) return false;
    reserve_atlas(f, static_cast<int>(rows));
    f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, static_cast<GLsizei>(rows), RGBA, UNSIGNED_BYTE, words.data());
  }
  if (!faces.empty()) {
    if (faces.size() > static_cast<std::size_t>(std::min(MAX_PALETTE_ROWS, max_texture_))) return false;
    reserve_palettes(f, static_cast<int>(faces.size()));
    for (std::size_t k = 0; k < faces.size(); ++k)
      for (std::size_t c = 0; c < faces[k].palette.size(); ++c) {
        const Rgb& color = faces[k].palette[c];
        // Bytes red, green, blue, opaque, as the texture stores them: an upload in the texture's
        // own layout is a plain copy for the driver, where BGRA words were converted texel by
        // texel.
        palette_texels_[k * PALETTE_WIDTH + c] = 0xFF000000u | static_cast<std::uint32_t>(channel(color.b)) << 16 |
                                                 static_cast<std::uint32_t>(channel(color.g)) << 8 | channel(color.r);
      }
    f.ActiveTexture(TEXTURE0 + PALETTE_UNIT);
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, PALETTE_WIDTH, static_cast<GLsizei>(faces.size()), RGBA, UNSIGNED_BYTE,
                    palette_texels_.data());
    f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  }
  return true;
}

}  // namespace kaleidra::gl

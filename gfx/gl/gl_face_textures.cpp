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
  columns_ = make_texture(f, TEXTURE0 + COLUMN_UNIT);
  reserve_columns(f, 16);
  atlas_ = make_texture(f, TEXTURE0 + BLOCK_UNIT);
  reserve_atlas(f, 64);
  // A last, short row of seam bits may be any number of bytes long.
  f.PixelStorei(UNPACK_ALIGNMENT, 1);
}

void FaceTextures::destroy(const Functions& f) {
  if (f.DeleteTextures == nullptr) return;
  if (atlas_ != 0) f.DeleteTextures(1, &atlas_);
  if (palettes_ != 0) f.DeleteTextures(1, &palettes_);
  if (columns_ != 0) f.DeleteTextures(1, &columns_);
  atlas_ = palettes_ = columns_ = 0;
}

// Eight blocks a byte: a core profile has no luminance textures, older contexts may lack red ones.
void FaceTextures::reserve_atlas(const Functions& f, int height) {
  if (height <= atlas_height_) return;
  atlas_height_ = std::min(max_texture_, std::max(height + height / 2, 64));
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(core_ ? R8 : LUMINANCE8), ATLAS_WIDTH, atlas_height_, 0,
               core_ ? RED : LUMINANCE, UNSIGNED_BYTE, nullptr);
}

void FaceTextures::reserve_columns(const Functions& f, int height) {
  if (height <= columns_height_) return;
  columns_height_ = std::min(max_texture_, std::max(height + height / 2, 16));
  f.ActiveTexture(TEXTURE0 + COLUMN_UNIT);
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), COLUMNS_WIDTH, columns_height_, 0, RGBA, UNSIGNED_BYTE,
               nullptr);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
}

void FaceTextures::reserve_palettes(const Functions& f, int rows) {
  if (rows <= palette_rows_) return;
  palette_rows_ = std::max(rows, 16);
  palette_texels_.resize(static_cast<std::size_t>(palette_rows_) * PALETTE_WIDTH);
  f.ActiveTexture(TEXTURE0 + PALETTE_UNIT);
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), PALETTE_WIDTH, palette_rows_, 0, BGRA,
               UNSIGNED_INT_8_8_8_8_REV, nullptr);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
}

namespace {

// `bytes` into the rows of the bound texture `width` texels wide (of `texel_bytes` each), from
// its first row on, straight from where they lie: the whole rows in one upload, what is left
// in a second.
void upload_rows(const Functions& f, const std::uint8_t* bytes, std::size_t size, int width, int texel_bytes,
                 GLenum format) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(texel_bytes);
  const std::size_t whole = size / row_bytes;
  if (whole > 0)
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, width, static_cast<GLsizei>(whole), format, UNSIGNED_BYTE, bytes);
  const std::size_t rest = size - whole * row_bytes;
  if (rest > 0)
    f.TexSubImage2D(TEXTURE_2D, 0, 0, static_cast<GLint>(whole),
                    static_cast<GLsizei>((rest + static_cast<std::size_t>(texel_bytes) - 1) /
                                         static_cast<std::size_t>(texel_bytes)),
                    1, format, UNSIGNED_BYTE, bytes + whole * row_bytes);
}

}  // namespace

bool FaceTextures::upload(const Functions& f, const DrawList& list) {
  // Every face's seams in one texture and their columns in another, as they lie in the list: a
  // driver may wait for its own thread on each large upload, so one or two a frame instead of
  // some a face.
  const auto faces = list.faces();
  const auto seams = list.seam_words();
  const auto columns = list.column_records();
  if (!seams.empty()) {
    const std::size_t bytes = (list.block_count() + 7) / 8;
    // Seam bits and columns are numbered in single precision in the shader: exact below 2^24.
    if (list.block_count() >= (std::size_t{1} << 24) || 2 * columns.size() >= (std::size_t{1} << 24)) return false;
    const std::size_t rows = (bytes + ATLAS_WIDTH - 1) / ATLAS_WIDTH;
    const std::size_t column_rows = (2 * columns.size() + COLUMNS_WIDTH - 1) / COLUMNS_WIDTH;
    if (rows > static_cast<std::size_t>(max_texture_) || column_rows > static_cast<std::size_t>(max_texture_))
      return false;
    reserve_atlas(f, static_cast<int>(rows));
    f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
    upload_rows(f, reinterpret_cast<const std::uint8_t*>(seams.data()), bytes, ATLAS_WIDTH, 1,
                core_ ? RED : LUMINANCE);
    reserve_columns(f, static_cast<int>(column_rows));
    f.ActiveTexture(TEXTURE0 + COLUMN_UNIT);
    upload_rows(f, reinterpret_cast<const std::uint8_t*>(columns.data()), columns.size() * sizeof(BlockColumn),
                COLUMNS_WIDTH, 4, RGBA);
    f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  }
  if (!faces.empty()) {
    if (faces.size() > static_cast<std::size_t>(std::min(MAX_PALETTE_ROWS, max_texture_))) return false;
    reserve_palettes(f, static_cast<int>(faces.size()));
    for (std::size_t k = 0; k < faces.size(); ++k)
      for (std::size_t c = 0; c < faces[k].palette.size(); ++c) {
        const Rgb& color = faces[k].palette[c];
        palette_texels_[k * PALETTE_WIDTH + c] = 0xFF000000u | static_cast<std::uint32_t>(channel(color.r)) << 16 |
                                                 static_cast<std::uint32_t>(channel(color.g)) << 8 | channel(color.b);
      }
    f.ActiveTexture(TEXTURE0 + PALETTE_UNIT);
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, PALETTE_WIDTH, static_cast<GLsizei>(faces.size()), BGRA,
                    UNSIGNED_INT_8_8_8_8_REV, palette_texels_.data());
    f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  }
  return true;
}

}  // namespace kaleidra::gl

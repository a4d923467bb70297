#include "gfx/gl/gl_face_textures.h"

#include <algorithm>
#include <cstring>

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
  f.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA8), PALETTE_WIDTH, palette_rows_, 0, BGRA,
               UNSIGNED_INT_8_8_8_8_REV, nullptr);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
}

namespace {

std::uint32_t palette_texel(const Rgb& color) {
  return 0xFF000000u | static_cast<std::uint32_t>(channel(color.r)) << 16 |
         static_cast<std::uint32_t>(channel(color.g)) << 8 | channel(color.b);
}

const void* offset_pointer(std::size_t at) { return reinterpret_cast<const void*>(at); }

}  // namespace

void FaceTextures::upload_blocks(const Functions& f, RecordStream& stream, const std::uint64_t* words,
                                 std::size_t rows) {
  const std::size_t bytes = rows * DrawList::BLOCK_ROW_WORDS * sizeof(std::uint64_t);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
  std::size_t at = 0;
  if (std::byte* room = stream.texel_room(bytes, at); room != nullptr) {
    // The stream's seam bits are set a few at a time where they fall in a word, which memory the
    // GPU reads must not be (it is read back); so the list keeps them, and they are copied once.
    std::memcpy(room, words, bytes);
    f.BindBuffer(PIXEL_UNPACK_BUFFER, stream.ring());
    f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, static_cast<GLsizei>(rows), RGBA, UNSIGNED_BYTE,
                    offset_pointer(at));
    f.BindBuffer(PIXEL_UNPACK_BUFFER, 0);
    return;
  }
  f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, ATLAS_WIDTH, static_cast<GLsizei>(rows), RGBA, UNSIGNED_BYTE, words);
}

void FaceTextures::upload_palettes(const Functions& f, RecordStream& stream, std::span<const DrawFace> faces) {
  const std::size_t texels = faces.size() * PALETTE_WIDTH;
  std::size_t at = 0;
  std::byte* room = stream.texel_room(texels * sizeof(std::uint32_t), at);
  // Written row by row, each texel once, the padding too: the room may be memory the GPU reads.
  auto* out = room != nullptr ? reinterpret_cast<std::uint32_t*>(room) : palette_texels_.data();
  for (const DrawFace& face : faces) {
    std::size_t c = 0;
    for (; c < face.palette.size(); ++c) *out++ = palette_texel(face.palette[c]);
    for (; c < PALETTE_WIDTH; ++c) *out++ = 0;
  }
  f.ActiveTexture(TEXTURE0 + PALETTE_UNIT);
  if (room != nullptr) f.BindBuffer(PIXEL_UNPACK_BUFFER, stream.ring());
  f.TexSubImage2D(TEXTURE_2D, 0, 0, 0, PALETTE_WIDTH, static_cast<GLsizei>(faces.size()), BGRA,
                  UNSIGNED_INT_8_8_8_8_REV, room != nullptr ? offset_pointer(at) : palette_texels_.data());
  if (room != nullptr) f.BindBuffer(PIXEL_UNPACK_BUFFER, 0);
  f.ActiveTexture(TEXTURE0 + BLOCK_UNIT);
}

bool FaceTextures::upload(const Functions& f, const DrawList& list, RecordStream& stream) {
  // Every face's blocks in one upload, straight from the list: a driver may wait for its own
  // thread on each large upload from the program's memory, so one a frame instead of one a face.
  const auto faces = list.faces();
  const auto words = list.block_words();
  if (!words.empty()) {
    // Seam bits are numbered in single precision in the shader: exact below 2^24.
    if (words.size() * 64 >= (std::size_t{1} << 24)) return false;
    const std::size_t rows = words.size() / DrawList::BLOCK_ROW_WORDS;
    if (rows > static_cast<std::size_t>(max_texture_)) return false;
    reserve_atlas(f, static_cast<int>(rows));
    upload_blocks(f, stream, words.data(), rows);
  }
  if (!faces.empty()) {
    if (faces.size() > static_cast<std::size_t>(std::min(MAX_PALETTE_ROWS, max_texture_))) return false;
    reserve_palettes(f, static_cast<int>(faces.size()));
    upload_palettes(f, stream, faces);
  }
  return true;
}

}  // namespace kaleidra::gl

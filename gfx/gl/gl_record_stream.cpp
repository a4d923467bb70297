#include "gfx/gl/gl_record_stream.h"

#include <algorithm>

#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

// The frames the ring holds: a frame's records go where the one before the last went, which
// the GPU is done with by the time the swap of the frame between has been waited for.
constexpr std::size_t RING_FRAMES = 3;

}  // namespace

void RecordStream::make(const Functions& f) {
  // The strip's corners, the only per-vertex attribute, in a buffer of their own made once.
  static constexpr float CORNERS[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  f.GenBuffers(1, &corners_);
  f.BindBuffer(ARRAY_BUFFER, corners_);
  f.BufferData(ARRAY_BUFFER, sizeof(CORNERS), CORNERS, STATIC_DRAW);
  f.EnableVertexAttribArray(ATTRIBUTE_CORNER);
  f.VertexAttribPointer(ATTRIBUTE_CORNER, 2, FLOAT, 0, 2 * sizeof(float), nullptr);
  f.VertexAttribDivisor(ATTRIBUTE_CORNER, 0);
  // The records advance once an instance; the line and glow records' arrays are on until a
  // face run turns them off.
  for (GLuint attribute = ATTRIBUTE_CORNER + 1; attribute < ATTRIBUTE_COUNT; ++attribute)
    f.VertexAttribDivisor(attribute, 1);
  for (GLuint attribute = QUAD_ATTRIBUTES_BEGIN; attribute < QUAD_ATTRIBUTES_END; ++attribute)
    f.EnableVertexAttribArray(attribute);
  faces_on_ = false;
  // What a face run reads for the colour, whose array it turns off: the kind of a face. Set once:
  // a current value that changes from frame to frame is kept by Mesa's threaded layer as a
  // changed uniform is.
  f.VertexAttrib4f(ATTRIBUTE_COLOR, 0.0f, 0.0f, 0.0f, static_cast<float>(KIND_FACE));
  f.GenBuffers(1, &ring_);
  f.BindBuffer(ARRAY_BUFFER, ring_);
  reserve(f, std::size_t{1} << 20);
  point_at_quads(f, 0);
}

void RecordStream::use_arrays_of(const Functions& f, bool faces) {
  if (faces == faces_on_) return;
  const GLuint on_begin = faces ? FACE_ATTRIBUTES_BEGIN : QUAD_ATTRIBUTES_BEGIN;
  const GLuint on_end = faces ? FACE_ATTRIBUTES_END : QUAD_ATTRIBUTES_END;
  const GLuint off_begin = faces ? QUAD_ATTRIBUTES_BEGIN : FACE_ATTRIBUTES_BEGIN;
  const GLuint off_end = faces ? QUAD_ATTRIBUTES_END : FACE_ATTRIBUTES_END;
  for (GLuint attribute = off_begin; attribute < off_end; ++attribute) f.DisableVertexAttribArray(attribute);
  for (GLuint attribute = on_begin; attribute < on_end; ++attribute) f.EnableVertexAttribArray(attribute);
  faces_on_ = faces;
}

void RecordStream::destroy(const Functions& f) {
  if (f.DeleteBuffers == nullptr) return;
  if (ring_ != 0) f.DeleteBuffers(1, &ring_);
  if (corners_ != 0) f.DeleteBuffers(1, &corners_);
  ring_ = corners_ = 0;
}

// The ring for frames of `frame_bytes`; a frame larger than any before grows it.
void RecordStream::reserve(const Functions& f, std::size_t frame_bytes) {
  if (frame_bytes * RING_FRAMES <= ring_bytes_) return;
  ring_bytes_ = std::max<std::size_t>(frame_bytes * RING_FRAMES * 3 / 2, std::size_t{1} << 20);
  f.BufferData(ARRAY_BUFFER, static_cast<GLsizeiptr>(ring_bytes_), nullptr, STREAM_DRAW);
  ring_at_ = 0;
}

RecordStream::Placed RecordStream::write(const Functions& f, const FrameRecords& records) {
  const std::size_t quad_bytes = records.quads().size() * sizeof(QuadRecord);
  const std::size_t face_bytes = records.faces().size() * sizeof(FaceRecord);
  const std::size_t bytes = quad_bytes + face_bytes;
  if (bytes == 0) return Placed{ring_at_, ring_at_};
  reserve(f, bytes);
  if (ring_at_ + bytes > ring_bytes_) ring_at_ = 0;
  const Placed placed{ring_at_, ring_at_ + quad_bytes};
  if (quad_bytes > 0)
    f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(placed.quads_at), static_cast<GLsizeiptr>(quad_bytes),
                    records.quads().data());
  if (face_bytes > 0)
    f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(placed.faces_at), static_cast<GLsizeiptr>(face_bytes),
                    records.faces().data());
  ring_at_ += bytes;
  return placed;
}

}  // namespace kaleidra::gl

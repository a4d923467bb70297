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
  // The strip's corners, the only per-vertex attribute, in a buffer of their own made once:
  // twice, the second time marked as a face's, so that a run tells the shaders its kind by
  // which four it reads, and no array is ever turned off (an attribute read at its current
  // value makes Mesa's threaded layer keep memory each time the arrays change).
  static constexpr float CORNERS[2 * 4 * CORNER_FLOATS] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                                           0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  f.GenBuffers(1, &corners_);
  f.BindBuffer(ARRAY_BUFFER, corners_);
  f.BufferData(ARRAY_BUFFER, sizeof(CORNERS), CORNERS, STATIC_DRAW);
  f.EnableVertexAttribArray(ATTRIBUTE_CORNER);
  f.VertexAttribPointer(ATTRIBUTE_CORNER, CORNER_FLOATS, FLOAT, 0, CORNER_FLOATS * sizeof(float), nullptr);
  f.VertexAttribDivisor(ATTRIBUTE_CORNER, 0);
  faces_on_ = false;
  // The records advance once an instance; every kind's arrays stay on, pointed within the run's
  // records whichever kind it is.
  for (GLuint attribute = ATTRIBUTE_CORNER + 1; attribute < ATTRIBUTE_COUNT; ++attribute) {
    f.EnableVertexAttribArray(attribute);
    f.VertexAttribDivisor(attribute, 1);
  }
  f.GenBuffers(1, &ring_);
  f.BindBuffer(ARRAY_BUFFER, ring_);
  reserve(f, std::size_t{1} << 20);
  point_at_quads(f, 0);
}

void RecordStream::use_corners_of(const Functions& f, bool faces) {
  if (faces == faces_on_) return;
  f.BindBuffer(ARRAY_BUFFER, corners_);
  const std::size_t at = faces ? 4 * CORNER_FLOATS * sizeof(float) : 0;
  f.VertexAttribPointer(ATTRIBUTE_CORNER, CORNER_FLOATS, FLOAT, 0, CORNER_FLOATS * sizeof(float),
                        reinterpret_cast<const void*>(at));
  f.BindBuffer(ARRAY_BUFFER, ring_);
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

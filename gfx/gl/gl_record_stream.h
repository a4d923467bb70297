// How a frame's records reach the GPU: a ring buffer of a few frames' records, written with
// glBufferSubData at the next free offset and never orphaned (orphaning leaks under Mesa's
// threaded no-op driver, and a ring keeps the driver from copying), beside the static buffer
// of the strip's corners.
#pragma once

#include <cstddef>

#include "gfx/gl/gl_functions.h"
#include "gfx/gl/gl_records.h"

namespace kaleidra::gl {

class RecordStream {
 public:
  // Makes the corners' buffer and the ring, binds the ring and enables the corners' and the line
  // and glow records' attributes, the records' advancing once an instance.
  void make(const Functions& f);
  // Turns on the attribute arrays of face records, or of line and glow records, and off the
  // other kind's, when they are not so already.
  void use_arrays_of(const Functions& f, bool faces);
  void destroy(const Functions& f);

  // Where a frame's records went in the ring.
  struct Placed {
    std::size_t quads_at = 0;
    std::size_t faces_at = 0;
  };
  // Copies the frame's records, the lines' and glows' then the faces', into one stretch of the
  // ring.
  Placed write(const Functions& f, const FrameRecords& records);

 private:
  void reserve(const Functions& f, std::size_t frame_bytes);

  GLuint ring_ = 0;
  GLuint corners_ = 0;
  std::size_t ring_bytes_ = 0;
  std::size_t ring_at_ = 0;
  bool faces_on_ = false;
};

}  // namespace kaleidra::gl

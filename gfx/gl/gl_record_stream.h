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
  // Makes the corners' buffer and the ring, binds the ring and enables every attribute, the
  // records' advancing once an instance.
  void make(const Functions& f);
  // Points the corners at the four that mark a face's run, or a line's and glow's, when they do
  // not already; the ring stays bound.
  void use_corners_of(const Functions& f, bool faces);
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

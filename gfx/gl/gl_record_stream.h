// How a frame's records reach the GPU: a ring buffer of a few frames' records, beside the static
// buffer of the strip's corners. Where the context has buffer storage, the ring is mapped once
// for the renderer's life (persistent, coherent) and the records are written straight into it:
// the list's quads where the scene describes them (the stream is the list's QuadArena), the face
// records where they are made; a fence a frame says when the GPU is done with a frame's stretch,
// and a stretch is waited for only when the GPU has not yet drawn the frame that used it last.
// Elsewhere the records are copied into the ring with glBufferSubData at the next free offset.
// Either way the ring is never orphaned (orphaning leaks under Mesa's threaded no-op driver).
#pragma once

#include <array>
#include <cstddef>

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"
#include "gfx/gl/gl_records.h"

namespace kaleidra::gl {

class RecordStream final : public QuadArena {
 public:
  // Makes the corners' buffer and the ring (mapped where f can map), binds the ring and enables
  // every attribute, the records' advancing once an instance. `f` must outlive the stream.
  void make(const Functions& f);
  // Points the corners at the four that mark a face's run, or a line's and glow's, when they do
  // not already; the ring stays bound.
  void use_corners_of(const Functions& f, bool faces);
  void destroy(const Functions& f);
  // Whether the ring is mapped: the records are written into it where they are made.
  bool mapped() const { return mapped_at_ != nullptr; }

  // Where a frame's records went: the buffer and the byte each kind's records start at.
  struct Placed {
    GLuint quads_buffer = 0;
    std::size_t quads_at = 0;
    GLuint faces_buffer = 0;
    std::size_t faces_at = 0;
  };
  // At the start of the frame's draw: whether the list's quads lie where this stream handed
  // them out, and the room they did not fill given back.
  void begin_draw(const DrawList& list);
  // The frame's records into the ring: the list's quads where they lie when the list wrote them
  // into this stream's stretch, copied otherwise; the face records built by `records`, straight
  // into the ring when it is mapped.
  Placed write(const Functions& f, const DrawList& list, FrameRecords& records);
  // After the frame's draws: the fence over what the frame wrote.
  void end_frame(const Functions& f);
  GLuint ring() const { return ring_; }

  // The list's room for its quads, in the mapped ring (nullptr when the ring is not mapped, or
  // the room cannot be had without overwriting what the GPU may still read).
  DrawQuad* quad_room(DrawQuad* stretch, std::size_t used, std::size_t total) override;

  // For the tests: fences made, and waits that had to block for the GPU.
  int fences_made() const { return fences_made_; }
  int blocking_waits() const { return blocking_waits_; }

 private:
  static constexpr std::size_t NONE = ~std::size_t{0};
  struct Stretch {
    std::size_t lo = 0, hi = 0;
  };
  // A frame's stretches of the ring and the fence after its draws.
  struct Frame {
    GLsync fence = nullptr;
    std::array<Stretch, 6> stretches{};
    std::size_t count = 0;
  };

  void reserve(const Functions& f, std::size_t frame_bytes);
  void map_ring(const Functions& f, std::size_t bytes);
  // A stretch of `bytes` from the head on (wrapping to the start), once the GPU is done with it;
  // NONE when the ring is too small or it would overwrite this frame's own records.
  std::size_t take(std::size_t bytes);
  bool extend(std::size_t at, std::size_t old_bytes, std::size_t new_bytes);
  bool overlaps(const Frame& frame, std::size_t lo, std::size_t hi) const;
  void wait_until_free(std::size_t lo, std::size_t hi);
  void wait_for(Frame& frame);
  void retire_through(std::size_t index);
  void note(std::size_t lo, std::size_t hi);
  GLuint spill(const Functions& f, int kind, const void* data, std::size_t bytes);

  const Functions* f_ = nullptr;
  GLuint ring_ = 0;
  GLuint corners_ = 0;
  // For what a frame could not place in a mapped ring, quads and faces, written with
  // glBufferSubData.
  std::array<GLuint, 2> spill_{};
  std::array<std::size_t, 2> spill_bytes_{};
  std::size_t ring_bytes_ = 0;
  std::size_t ring_at_ = 0;
  bool faces_on_ = false;

  std::byte* mapped_at_ = nullptr;
  std::size_t quads_at_ = NONE;  // this frame's quad stretch, where the list writes
  std::size_t quad_bytes_ = 0;
  bool quads_in_place_ = false;
  std::size_t wanted_bytes_ = 0;  // the largest frame seen, which the next ring must hold
  Frame current_;
  std::array<Frame, 8> pending_{};  // oldest first
  std::size_t pending_count_ = 0;
  int fences_made_ = 0;
  int blocking_waits_ = 0;
};

}  // namespace kaleidra::gl

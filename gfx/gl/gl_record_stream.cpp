#include "gfx/gl/gl_record_stream.h"

#include <algorithm>
#include <cstring>

#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

// The frames the ring holds: a frame's records go where the one before the last went, which
// the GPU is done with by the time the swap of the frame between has been waited for.
constexpr std::size_t RING_FRAMES = 3;
constexpr std::size_t RING_MIN_BYTES = std::size_t{1} << 20;
// Room a frame's face records are expected to need beside its quads, when sizing the ring.
constexpr std::size_t FACE_ROOM_BYTES = 64 * 1024;

}  // namespace

void RecordStream::make(const Functions& f) {
  f_ = &f;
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
  if (f.can_map()) {
    map_ring(f, RING_MIN_BYTES);
  } else {
    f.GenBuffers(1, &ring_);
    f.BindBuffer(ARRAY_BUFFER, ring_);
    reserve(f, RING_MIN_BYTES / RING_FRAMES);
  }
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
  for (std::size_t k = 0; k < pending_count_; ++k) f.mapping.DeleteSync(pending_[k].fence);
  pending_count_ = 0;
  if (mapped_at_ != nullptr) {
    f.BindBuffer(ARRAY_BUFFER, ring_);
    f.mapping.UnmapBuffer(ARRAY_BUFFER);
    mapped_at_ = nullptr;
  }
  if (ring_ != 0) f.DeleteBuffers(1, &ring_);
  if (corners_ != 0) f.DeleteBuffers(1, &corners_);
  for (GLuint& buffer : spill_)
    if (buffer != 0) f.DeleteBuffers(1, &buffer);
  ring_ = corners_ = spill_[0] = spill_[1] = 0;
}

// The copied ring for frames of `frame_bytes`; a frame larger than any before grows it.
void RecordStream::reserve(const Functions& f, std::size_t frame_bytes) {
  if (frame_bytes * RING_FRAMES <= ring_bytes_) return;
  ring_bytes_ = std::max<std::size_t>(frame_bytes * RING_FRAMES * 3 / 2, RING_MIN_BYTES);
  f.BufferData(ARRAY_BUFFER, static_cast<GLsizeiptr>(ring_bytes_), nullptr, STREAM_DRAW);
  ring_at_ = 0;
}

// A new mapped ring of `bytes`, bound; the old one (the GPU may still read it: GL deletes it
// once it has) and the fences over it go.
void RecordStream::map_ring(const Functions& f, std::size_t bytes) {
  const Functions::Mapping& m = f.mapping;
  for (std::size_t k = 0; k < pending_count_; ++k) m.DeleteSync(pending_[k].fence);
  pending_count_ = 0;
  current_.count = 0;
  if (ring_ != 0) {
    f.BindBuffer(ARRAY_BUFFER, ring_);
    if (mapped_at_ != nullptr) m.UnmapBuffer(ARRAY_BUFFER);
    f.DeleteBuffers(1, &ring_);
    ring_ = 0;
  }
  mapped_at_ = nullptr;
  f.GenBuffers(1, &ring_);
  f.BindBuffer(ARRAY_BUFFER, ring_);
  constexpr GLbitfield FLAGS = MAP_WRITE_BIT | MAP_PERSISTENT_BIT | MAP_COHERENT_BIT;
  m.BufferStorage(ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, FLAGS);
  mapped_at_ = static_cast<std::byte*>(m.MapBufferRange(ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), FLAGS));
  ring_bytes_ = 0;
  ring_at_ = 0;
  if (mapped_at_ != nullptr) {
    ring_bytes_ = bytes;
    return;
  }
  // A driver that offers the mapping and then refuses it: the copied ring, in a buffer of
  // mutable storage.
  f.DeleteBuffers(1, &ring_);
  f.GenBuffers(1, &ring_);
  f.BindBuffer(ARRAY_BUFFER, ring_);
  reserve(f, bytes / RING_FRAMES);
}

bool RecordStream::overlaps(const Frame& frame, std::size_t lo, std::size_t hi) const {
  for (std::size_t k = 0; k < frame.count; ++k)
    if (frame.stretches[k].lo < hi && lo < frame.stretches[k].hi) return true;
  return false;
}

// The GPU draws frames in order: once the newest frame that used the stretch is done, so are
// all before it.
void RecordStream::wait_until_free(std::size_t lo, std::size_t hi) {
  for (std::size_t k = pending_count_; k-- > 0;) {
    if (!overlaps(pending_[k], lo, hi)) continue;
    wait_for(pending_[k]);
    retire_through(k);
    return;
  }
}

// Asked first without waiting, so that a frame the GPU has drawn costs no wait; the flush then
// makes sure the fence reaches the GPU before blocking on it. A context lost or failing gives
// up after a second, as a frame that never finishes would hang the run.
void RecordStream::wait_for(Frame& frame) {
  const Functions::Mapping& m = f_->mapping;
  GLenum status = m.ClientWaitSync(frame.fence, 0, 0);
  if (status == ALREADY_SIGNALED || status == CONDITION_SATISFIED || status == WAIT_FAILED) return;
  ++blocking_waits_;
  for (int tries = 0; tries < 10 && status == TIMEOUT_EXPIRED; ++tries)
    status = m.ClientWaitSync(frame.fence, SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
}

void RecordStream::retire_through(std::size_t index) {
  for (std::size_t k = 0; k <= index; ++k) f_->mapping.DeleteSync(pending_[k].fence);
  std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(index + 1),
            pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_), pending_.begin());
  pending_count_ -= index + 1;
}

void RecordStream::note(std::size_t lo, std::size_t hi) {
  if (current_.count > 0 && current_.stretches[current_.count - 1].hi == lo) {
    current_.stretches[current_.count - 1].hi = hi;
    return;
  }
  // A frame that takes more stretches than it can note (one described many times without a
  // draw) is fenced where it stands.
  if (current_.count == current_.stretches.size()) end_frame(*f_);
  current_.stretches[current_.count++] = Stretch{lo, hi};
}

std::size_t RecordStream::take(std::size_t bytes) {
  constexpr std::size_t ALIGN = 64;
  std::size_t at = (ring_at_ + ALIGN - 1) / ALIGN * ALIGN;
  if (bytes > ring_bytes_ / 2) return NONE;
  if (at + bytes > ring_bytes_) at = 0;
  if (overlaps(current_, at, at + bytes)) return NONE;
  wait_until_free(at, at + bytes);
  note(at, at + bytes);
  ring_at_ = at + bytes;
  return at;
}

bool RecordStream::extend(std::size_t at, std::size_t old_bytes, std::size_t new_bytes) {
  if (at + old_bytes != ring_at_ || at + new_bytes > ring_bytes_ || new_bytes > ring_bytes_ / 2) return false;
  // A frame that wrapped round may have its own records ahead.
  if (overlaps(current_, ring_at_, at + new_bytes)) return false;
  wait_until_free(ring_at_, at + new_bytes);
  note(ring_at_, at + new_bytes);
  ring_at_ = at + new_bytes;
  return true;
}

DrawQuad* RecordStream::quad_room(DrawQuad* stretch, std::size_t used, std::size_t total) {
  if (mapped_at_ == nullptr) return nullptr;
  const std::size_t bytes = total * sizeof(DrawQuad);
  if (used == 0 || stretch == nullptr) {
    // A frame's first room: a ring too small for a few frames like it (and the faces of the
    // largest frame before) grows first, while nothing of this frame lies in it.
    const std::size_t frame_bytes = std::max(wanted_bytes_, bytes + FACE_ROOM_BYTES);
    if (frame_bytes * RING_FRAMES > ring_bytes_) map_ring(*f_, frame_bytes * RING_FRAMES * 3 / 2);
    if (mapped_at_ == nullptr) return nullptr;
    quads_at_ = take(bytes);
    quad_bytes_ = bytes;
    return quads_at_ == NONE ? nullptr : reinterpret_cast<DrawQuad*>(mapped_at_ + quads_at_);
  }
  if (quads_at_ == NONE || stretch != reinterpret_cast<DrawQuad*>(mapped_at_ + quads_at_)) return nullptr;
  if (!extend(quads_at_, quad_bytes_, bytes)) return nullptr;
  quad_bytes_ = bytes;
  return stretch;
}

// What a mapped ring could not take this frame, through a buffer of its own for each kind.
GLuint RecordStream::spill(const Functions& f, int kind, const void* data, std::size_t bytes) {
  GLuint& buffer = spill_[kind];
  if (buffer == 0) f.GenBuffers(1, &buffer);
  f.BindBuffer(ARRAY_BUFFER, buffer);
  if (bytes > spill_bytes_[kind]) {
    spill_bytes_[kind] = bytes * 3 / 2;
    f.BufferData(ARRAY_BUFFER, static_cast<GLsizeiptr>(spill_bytes_[kind]), nullptr, STREAM_DRAW);
  }
  f.BufferSubData(ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  f.BindBuffer(ARRAY_BUFFER, ring_);
  return buffer;
}

void RecordStream::begin_draw(const DrawList& list) {
  const auto quads = list.quads();
  quads_in_place_ = mapped_at_ != nullptr && list.quads_in_arena() && quads_at_ != NONE &&
                    quads.data() == reinterpret_cast<const DrawQuad*>(mapped_at_ + quads_at_);
  if (!quads_in_place_) return;
  // The room the list did not fill goes back to the ring, when nothing was taken after it.
  const std::size_t end = quads_at_ + quad_bytes_;
  if (ring_at_ == end && current_.count > 0 && current_.stretches[current_.count - 1].hi == end) {
    ring_at_ = quads_at_ + quads.size_bytes();
    current_.stretches[current_.count - 1].hi = ring_at_;
    if (current_.stretches[current_.count - 1].lo == ring_at_) --current_.count;
  }
}

RecordStream::Placed RecordStream::write(const Functions& f, const DrawList& list, FrameRecords& records) {
  const auto quads = list.quads();
  const std::size_t quad_bytes = quads.size() * sizeof(QuadRecord);
  if (mapped_at_ == nullptr) {
    records.build(list);
    const std::size_t face_bytes = records.faces().size() * sizeof(FaceRecord);
    const std::size_t bytes = quad_bytes + face_bytes;
    if (bytes == 0) return Placed{ring_, ring_at_, ring_, ring_at_};
    reserve(f, bytes);
    if (ring_at_ + bytes > ring_bytes_) ring_at_ = 0;
    const Placed placed{ring_, ring_at_, ring_, ring_at_ + quad_bytes};
    if (quad_bytes > 0)
      f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(placed.quads_at), static_cast<GLsizeiptr>(quad_bytes),
                      quads.data());
    if (face_bytes > 0)
      f.BufferSubData(ARRAY_BUFFER, static_cast<GLintptr>(placed.faces_at), static_cast<GLsizeiptr>(face_bytes),
                      records.faces().data());
    ring_at_ += bytes;
    return placed;
  }

  Placed placed{ring_, 0, ring_, 0};
  if (quads_in_place_) {
    placed.quads_at = quads_at_;
  } else if (quad_bytes > 0) {
    // A list that is not this stream's (or outgrew its room): its quads copied once.
    const std::size_t at = take(quad_bytes);
    if (at != NONE) {
      std::memcpy(mapped_at_ + at, quads.data(), quad_bytes);
      placed.quads_at = at;
    } else {
      placed.quads_buffer = spill(f, 0, quads.data(), quad_bytes);
    }
  }
  quads_at_ = NONE;
  const std::size_t face_bytes = records.face_record_bound(list) * sizeof(FaceRecord);
  wanted_bytes_ = std::max(wanted_bytes_, quad_bytes + face_bytes);
  if (face_bytes == 0) {
    records.build(list, nullptr);
    return placed;
  }
  const std::size_t at = take(face_bytes);
  if (at != NONE) {
    records.build(list, reinterpret_cast<FaceRecord*>(mapped_at_ + at));
    placed.faces_at = at;
  } else {
    records.build(list);
    placed.faces_buffer = spill(f, 1, records.faces().data(), records.faces().size() * sizeof(FaceRecord));
  }
  return placed;
}

void RecordStream::end_frame(const Functions& f) {
  if (mapped_at_ == nullptr || current_.count == 0) return;
  if (pending_count_ == pending_.size()) {
    wait_for(pending_[0]);
    retire_through(0);
  }
  std::size_t taken = 0;
  for (std::size_t k = 0; k < current_.count; ++k) taken += current_.stretches[k].hi - current_.stretches[k].lo;
  wanted_bytes_ = std::max(wanted_bytes_, taken);
  current_.fence = f.mapping.FenceSync(SYNC_GPU_COMMANDS_COMPLETE, 0);
  ++fences_made_;
  pending_[pending_count_++] = current_;
  current_ = Frame{};
}

}  // namespace kaleidra::gl

// A frame's DrawList as the GPU draws it: one record an instance of a four-corner strip, in
// painter's order, grouped in runs that one instanced draw each draws. Lines and glows share a
// record (they alternate along a trail, so a trail is one run); faces, which need their four
// corners and their box, have their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"

namespace kaleidra::gl {

// The points a face record holds, and how far from the origin they may lie: within that the
// shaders decide every pixel exactly (see docs/gl-renderer.md). A face with more points or with
// one farther out goes as records of its rows' spans, worked out here by polygon_spans itself.
inline constexpr std::size_t FACE_RECORD_POINTS = 8;
inline constexpr int FACE_POINT_LIMIT = 1 << 14;

// A line or a glow: the list's own quads, uploaded as they lie (see DrawQuad).
using QuadRecord = DrawQuad;
static_assert(sizeof(QuadRecord) == 32);

// A face: its outline's integer points (the last one repeated to fill the record: a repeated
// point adds an edge of no height, which the winding rule skips), the face's box (x, y, w, h),
// its grid (the number the box's first block's seam bit would have in the seam texture, the
// grid's place there less its first row and column; the grid's rows; the block pitch; the face's
// row in the palette texture), its columns (the number the box's first column would have among
// the column records, and the grid's first row) and the frame's two wave phases. The instance
// covers the points' bounds within the box; the fragment shader keeps the pixels whose centres
// the outline winds around, by polygon_spans' rule.
struct FaceRecord {
  std::int16_t points[2 * FACE_RECORD_POINTS];
  float box[4];
  float grid[4];
  float blocks[4];
};
static_assert(sizeof(FaceRecord) == 80);

// A stretch of the frame in painter's order, one instanced draw: lines and glows, or faces.
struct Run {
  bool faces;
  std::size_t first, count;
};

class FrameRecords {
 public:
  FrameRecords();
  // The list's faces as records, and its runs over the list's quads and those; what they replace
  // is kept as room. The quads are the list's, valid while it is unchanged.
  void build(const DrawList& list);
  // The same with the face records written into `room`, which holds at least
  // face_record_bound(list) of them: each written once, whole, in order, and never read back
  // (the room may be memory the GPU reads).
  void build(const DrawList& list, FaceRecord* room);
  // How many face records the list makes.
  std::size_t face_record_bound(const DrawList& list);

  std::span<const QuadRecord> quads() const { return quads_; }
  // Where build put them: its own memory or the room it was given.
  std::span<const FaceRecord> faces() const { return {faces_at_, face_count_}; }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  void build_into(const DrawList& list);
  void add_face(const DrawList& list, std::size_t index);
  void add_face_spans(const DrawList& list, const DrawFace& face, const FaceRecord& shape);
  void push(const FaceRecord& record) { faces_at_[face_count_++] = record; }

  std::span<const QuadRecord> quads_;
  std::vector<FaceRecord> faces_;  // the room build(list) writes into
  FaceRecord* faces_at_ = nullptr;
  std::size_t face_count_ = 0;
  std::vector<PointI> local_points_;
  std::vector<Run> runs_;
};

// Points the instance attributes of line and glow records, or of face records, at records
// lying from byte `base` on in the bound array buffer.
void point_at_quads(const Functions& f, std::size_t base);
void point_at_faces(const Functions& f, std::size_t base);

// A colour channel as the record's byte.
inline std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace kaleidra::gl

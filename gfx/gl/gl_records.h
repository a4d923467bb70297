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

// A line or a glow: the list's own quads, uploaded as they lie (see DrawQuad).
using QuadRecord = DrawQuad;
static_assert(sizeof(QuadRecord) == 32);

// A quad of a face's fan: its corners in strip order, the face's box (x, y, w, h), its grid (the
// number the box's first block's seam bit would have in the seam texture, the grid's place there
// less its first row and column; the grid's rows; the block pitch; the face's row in the
// palette texture), its columns (the number the box's first column would have among the column
// records, and the grid's first row) and the frame's two wave phases.
struct FaceRecord {
  float corners[8];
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

  std::span<const QuadRecord> quads() const { return quads_; }
  const std::vector<FaceRecord>& faces() const { return faces_; }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  void add_face(const DrawList& list, std::size_t index);

  std::span<const QuadRecord> quads_;
  std::vector<FaceRecord> faces_;
  std::vector<Run> runs_;
};

// Points the instance attributes of the line/glow program, or the face program, at records
// lying from byte `base` on in the bound array buffer.
void point_at_quads(const Functions& f, std::size_t base);
void point_at_faces(const Functions& f, std::size_t base);

// A colour channel as the record's byte.
inline std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace kaleidra::gl

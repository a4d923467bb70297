// A frame's DrawList as the GPU draws it: one record an instance of a four-corner strip, in
// painter's order, grouped in runs that one instanced draw each draws. Lines and glows share a
// record (they alternate along a trail, so a trail is one run); faces, which need their four
// corners and their box, have their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/draw_list.h"
#include "gfx/gl/gl_functions.h"

namespace kaleidra::gl {

// A line or a glow, told apart by the colour's fourth byte (KIND_LINE, KIND_GLOW).
//   line: place the start and the end, sizes[0] the width.
//   glow: place the surface's top-left corner x, y, its side and the circles' centre on it;
//         sizes and alphas the circles' radii and alphas in drawing order (radius 0 for none).
struct QuadRecord {
  float place[4];
  std::uint8_t color[4];
  std::uint16_t sizes[4];
  std::uint8_t alphas[4];
};
static_assert(sizeof(QuadRecord) == 32);

// A quad of a face's fan: its corners in strip order, the face's box (x, y, w, h), and its grid:
// the number the box's first block would have in the block texture (the grid's place there
// less its first row and column), the grid's rows, the block pitch and the face's row in the
// palette texture.
struct FaceRecord {
  float corners[8];
  float box[4];
  float grid[4];
};
static_assert(sizeof(FaceRecord) == 64);

// A stretch of the frame in painter's order, one instanced draw: lines and glows, or faces.
struct Run {
  bool faces;
  std::size_t first, count;
};

class FrameRecords {
 public:
  FrameRecords();
  // The list's items as records and runs; what they replace is kept as room.
  void build(const DrawList& list);

  const std::vector<QuadRecord>& quads() const { return quads_; }
  const std::vector<FaceRecord>& faces() const { return faces_; }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  // A record goes to the current run when it is of the run's sort, else it starts one.
  void extend_run(bool is_face, std::size_t first) {
    if (!runs_.empty() && runs_.back().faces == is_face) {
      ++runs_.back().count;
    } else {
      runs_.push_back(Run{is_face, first, 1});
    }
  }
  void add_line(const DrawLine& line);
  void add_glow(const DrawGlow& glow);
  void add_face(const DrawList& list, std::size_t index);

  std::vector<QuadRecord> quads_;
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

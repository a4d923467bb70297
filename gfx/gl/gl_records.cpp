#include "gfx/gl/gl_records.h"

#include <algorithm>
#include <cmath>

#include "gfx/gl/gl_shaders.h"
#include "gfx/raster.h"

namespace kaleidra::gl {

namespace {

const void* at(std::size_t base, std::size_t offset) { return reinterpret_cast<const void*>(base + offset); }

}  // namespace

FrameRecords::FrameRecords() {
  faces_.reserve(256);
  runs_.reserve(256);
}

namespace {

// A face's record before its points: its box, grid, columns and the frame's wave phases.
FaceRecord face_shape(const DrawList& list, std::size_t index) {
  const DrawFace& face = list.faces()[index];
  FaceRecord shape{};
  shape.box[0] = static_cast<float>(face.box.x);
  shape.box[1] = static_cast<float>(face.box.y);
  shape.box[2] = static_cast<float>(face.box.w);
  shape.box[3] = static_cast<float>(face.box.h);
  shape.grid[0] = static_cast<float>(static_cast<long long>(face.seams_at) -
                                     static_cast<long long>(face.column_lo) * face.rows - face.row_lo);
  shape.grid[1] = static_cast<float>(face.rows);
  shape.grid[2] = static_cast<float>(face.pixel_size);
  shape.grid[3] = static_cast<float>(index);
  shape.blocks[0] = static_cast<float>(static_cast<long long>(face.columns_at) - face.column_lo);
  shape.blocks[1] = static_cast<float>(face.row_lo);
  // The waves' time phases reduced in double precision, so that single precision in the shader
  // keeps its digits for the block's place however long the run has gone.
  constexpr double TWO_PI = 6.283185307179586476925;
  shape.blocks[2] = static_cast<float>(std::fmod(list.face_time(), TWO_PI));
  shape.blocks[3] = static_cast<float>(std::fmod(list.face_time() * 1.5, TWO_PI));
  return shape;
}

// Whether one record holds the face's outline: few enough points, each within the reach of the
// shader's exact arithmetic.
bool fits_one_record(std::span<const PointI> points) {
  if (points.size() > FACE_RECORD_POINTS) return false;
  // Each coordinate moved by the limit, as unsigned: beyond the reach on either side is above
  // twice the limit.
  unsigned farthest = 0;
  for (const PointI p : points)
    farthest = std::max({farthest, static_cast<unsigned>(p.x) + FACE_POINT_LIMIT,
                         static_cast<unsigned>(p.y) + FACE_POINT_LIMIT});
  return farthest <= 2u * FACE_POINT_LIMIT;
}

// The face's pixels as the software painter finds them: polygon_spans over the box, on the
// rows and columns the screen shows, each run of equal spans on successive rows one rectangle,
// handed to `put` when it is complete (so that a record, once written, is never touched again).
template <class Put>
void face_span_rects(const DrawList& list, const DrawFace& face, std::vector<PointI>& local_points, Put&& put) {
  const auto points = list.face_points(face);
  const Rect& box = face.box;
  local_points.resize(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) local_points[k] = PointI{points[k].x - box.x, points[k].y - box.y};
  const long long x_lo = std::max(0LL, -static_cast<long long>(box.x));
  const long long x_hi = std::min<long long>(box.w, static_cast<long long>(list.screen_width()) - box.x);
  const long long y_lo = std::max(0LL, -static_cast<long long>(box.y));
  const long long y_hi = std::min<long long>(box.h, static_cast<long long>(list.screen_height()) - box.y);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  bool open = false;
  int left_open = 0, right_open = 0, top_open = 0, bottom_open = 0;
  polygon_spans(local_points, box.w, box.h, static_cast<int>(y_lo), static_cast<int>(y_hi),
                [&](int y, int x0, int x1) {
                  const int left = static_cast<int>(std::max<long long>(x0, x_lo)) + box.x;
                  const int right = static_cast<int>(std::min<long long>(x1, x_hi)) + box.x;
                  const int row = y + box.y;
                  if (left >= right) return;
                  if (open && left == left_open && right == right_open && row == bottom_open) {
                    bottom_open = row + 1;
                    return;
                  }
                  if (open) put(left_open, right_open, top_open, bottom_open);
                  open = true;
                  left_open = left;
                  right_open = right;
                  top_open = row;
                  bottom_open = row + 1;
                });
  if (open) put(left_open, right_open, top_open, bottom_open);
}

}  // namespace

std::size_t FrameRecords::face_record_bound(const DrawList& list) {
  std::size_t bound = 0;
  for (const DrawFace& face : list.faces()) {
    const auto points = list.face_points(face);
    if (points.size() < 3) continue;
    if (fits_one_record(points)) {
      ++bound;
      continue;
    }
    // Rare (a face the camera is close to): counted by making its rectangles once more.
    face_span_rects(list, face, local_points_, [&](int, int, int, int) { ++bound; });
  }
  return bound;
}

void FrameRecords::build(const DrawList& list) {
  faces_.resize(std::max(faces_.size(), face_record_bound(list)));
  faces_at_ = faces_.data();
  build_into(list);
}

void FrameRecords::build(const DrawList& list, FaceRecord* room) {
  faces_at_ = room;
  build_into(list);
}

void FrameRecords::build_into(const DrawList& list) {
  quads_ = list.quads();
  face_count_ = 0;
  runs_.clear();
  for (const DrawRun& run : list.runs()) {
    if (run.kind == DrawKind::quads) {
      runs_.push_back(Run{false, run.first, run.count});
      continue;
    }
    const std::size_t first = face_count_;
    for (std::uint32_t k = 0; k < run.count; ++k) add_face(list, run.first + k);
    if (face_count_ > first) runs_.push_back(Run{true, first, face_count_ - first});
  }
}

void FrameRecords::add_face(const DrawList& list, std::size_t index) {
  const DrawFace& face = list.faces()[index];
  const auto points = list.face_points(face);
  if (points.size() < 3) return;
  const FaceRecord shape = face_shape(list, index);
  if (!fits_one_record(points)) {
    add_face_spans(list, face, shape);
    return;
  }
  FaceRecord r = shape;
  for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
    const PointI p = points[std::min(k, points.size() - 1)];
    r.points[2 * k] = static_cast<std::int16_t>(p.x);
    r.points[2 * k + 1] = static_cast<std::int16_t>(p.y);
  }
  push(r);
}

void FrameRecords::add_face_spans(const DrawList& list, const DrawFace& face, const FaceRecord& shape) {
  face_span_rects(list, face, local_points_, [&](int left, int right, int top, int bottom) {
    FaceRecord r = shape;
    const int corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
      const auto& c = corners[std::min<std::size_t>(k, 3)];
      r.points[2 * k] = static_cast<std::int16_t>(c[0]);
      r.points[2 * k + 1] = static_cast<std::int16_t>(c[1]);
    }
    push(r);
  });
}

void point_at_quads(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(QuadRecord);
  f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, color)));
  f.VertexAttribPointer(ATTRIBUTE_PLACE, 4, FLOAT, 0, stride, at(base, offsetof(QuadRecord, place)));
  f.VertexAttribPointer(ATTRIBUTE_SIZES, 4, UNSIGNED_SHORT, 0, stride, at(base, offsetof(QuadRecord, sizes)));
  f.VertexAttribPointer(ATTRIBUTE_ALPHAS, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
  // A face's, unread in a line's or glow's run, but kept within the run's records.
  for (GLuint k = FACE_ATTRIBUTES_BEGIN; k < FACE_ATTRIBUTES_END; ++k)
    f.VertexAttribPointer(k, 4, FLOAT, 0, stride, at(base, offsetof(QuadRecord, place)));
}

void point_at_faces(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(FaceRecord);
  for (GLuint k = 0; k < FACE_RECORD_POINTS / 2; ++k)
    f.VertexAttribPointer(ATTRIBUTE_POINTS_01 + k, 4, SHORT, 0, stride,
                          at(base, offsetof(FaceRecord, points) + 4 * k * sizeof(std::int16_t)));
  f.VertexAttribPointer(ATTRIBUTE_BOX, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, box)));
  f.VertexAttribPointer(ATTRIBUTE_GRID, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, grid)));
  f.VertexAttribPointer(ATTRIBUTE_BLOCKS, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, blocks)));
  // A line's or glow's, unread in a face's run, but kept within the run's records.
  for (GLuint k = QUAD_ATTRIBUTES_BEGIN; k < QUAD_ATTRIBUTES_END; ++k)
    f.VertexAttribPointer(k, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, box)));
}

}  // namespace kaleidra::gl

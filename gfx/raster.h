// Raster operations on surfaces. Every operation clips to its target at entry: any position,
// size, radius or width is safe, including ones wholly outside the target, huge values and
// NaN or infinite floats (those draw nothing).
// On the screen (no alpha) colours are written opaque; on an RGBA surface drawing replaces all
// four channels. Only the blits blend. Colour channels outside 0..255 are clamped.
//
// Pixel rules. Pixel (x, y) covers [x, x+1) x [y, y+1); it belongs to a shape when its sample
// point, the centre (x + 0.5, y + 0.5), lies inside. A centre exactly on a shape's boundary is
// decided as if the sample sat an infinitesimal step left (and, second, an even smaller step
// up): of two shapes that share an edge exactly one covers each pixel on it, and a thin line
// through whole-numbered coordinates lands in the row or column of those numbers.
//
// Each primitive has its own file: fill.cpp (fill, rectangles, discs), line.cpp (with its set-up
// in line_geometry.* and its kernels, one file per instruction set, in line_kernels.h),
// polygon.cpp and blit.cpp. raster_reference.h holds the plain paths they are tested against.
#pragma once

#include <span>
#include <type_traits>
#include <utility>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/surface.h"

namespace kaleidra {

// Every pixel set.
void fill(Surface& target, Rgba color);

// Pixels x..x+width-1 by y..y+height-1; nothing when width or height is below 1.
void fill_rect(Surface& target, Rgba color, int x, int y, int width, int height);

// The disc of the given integer radius around an integer centre; nothing when radius < 1.
// The centre is the point (cx, cy), the corner shared by pixels (cx-1, cy-1) and (cx, cy),
// and the disc covers the pixels whose centres lie within the radius:
// (2dx+1)^2 + (2dy+1)^2 <= 4 r^2 with dx = x - cx, dy = y - cy. So the disc spans exactly
// 2r pixels across (cx-r .. cx+r-1), symmetric, and a circle centred at (r, r) fills a
// surface of 2r x 2r edge to edge: radius 1 is the 2x2 block, radius 2 a 4x4 block without
// its corners. Exact for |radius| up to 2^30; larger discs are drawn within a pixel.
void fill_circle(Surface& target, Rgba color, int cx, int cy, int radius);

// A line between float end points, `width` pixels wide (nothing when width < 1).
// The covered area is the rectangle around the segment with half-width width/2 whose ends are
// extended by width/2 past each end point (square caps); a zero-length line is thus the
// width x width square centred on the point. A width-1 line never has a gap: every column
// (shallow lines) or row (steep lines) whose centre lies between the end points has one pixel,
// or two where the strip's cross-section holds two centres. Drawing a->b and b->a gives the
// same pixels.
// Keeps to the target's row window: the line's pixels are worked out on the whole target, as
// without a window, and only those in rows [row_begin, row_end) are written. No other row is
// written at all, not even with the value it already holds, so two threads may draw through
// disjoint windows of one surface at once, and a line drawn through complementary windows one
// after the other gives the pixels of the whole line.
void draw_line(Surface& target, Rgba color, PointF start, PointF end, int width);

// The polygon through integer points, filled with the non-zero winding rule (a loop that
// winds twice, or a face that folds over itself, is filled solid). Concave and self-touching
// outlines are fine; fewer than 3 points draw nothing. Edges pass through the pixel corners
// at the given points, so the square (0,0),(4,0),(4,4),(0,4) covers exactly the 4x4 pixels
// 0..3, and adjacent polygons sharing an edge never both cover a pixel.
void fill_polygon(Surface& target, Rgba color, std::span<const PointI> points);

// The pixels fill_polygon covers on a width x height target, as spans: span(y, x0, x1) for the
// pixels x0..x1-1 of row y, rows from the top and each row's spans from the left. fill_polygon
// fills exactly these, so a caller that paints a polygon its own way covers the same pixels.
// With a row range, only the spans of rows row_begin..row_end-1: a row's spans do not depend on
// the rows around it, so they are the very spans the whole polygon has there, and the rows
// outside the range cost nothing.
void polygon_spans(std::span<const PointI> points, int width, int height, int row_begin, int row_end,
                   void (*span)(void* context, int y, int x0, int x1), void* context);
inline void polygon_spans(std::span<const PointI> points, int width, int height,
                          void (*span)(void* context, int y, int x0, int x1), void* context) {
  polygon_spans(points, width, height, 0, height, span, context);
}
template <class SpanFunction>
void polygon_spans(std::span<const PointI> points, int width, int height, int row_begin, int row_end,
                   SpanFunction&& span) {
  using Function = std::remove_reference_t<SpanFunction>;
  polygon_spans(
      points, width, height, row_begin, row_end,
      [](void* context, int y, int x0, int x1) { (*static_cast<Function*>(context))(y, x0, x1); },
      const_cast<void*>(static_cast<const void*>(&span)));
}
template <class SpanFunction>
void polygon_spans(std::span<const PointI> points, int width, int height, SpanFunction&& span) {
  polygon_spans(points, width, height, 0, height, std::forward<SpanFunction>(span));
}

// Source-over: target = source * a + target * (1 - a), a = source alpha / 255, per colour
// channel rounded to nearest: out = round((s a + d (255 - a)) / 255), so a = 0 leaves the
// target exactly as it was and a = 255 copies the source. On the screen the result is
// opaque; on an RGBA target alpha out = a + round(da (255 - a) / 255). A source without
// alpha counts as opaque. The float position becomes whole pixels by rounding down
// (2.9 -> 2, -0.5 -> -1).
void blit_alpha(Surface& target, const Surface& source, double x, double y);

// Each of the target's four channels times the source's channel / 255, rounded to nearest:
// out = round(t s / 255), so 255 keeps and 0 clears. On the screen only the colour channels
// are multiplied; it stays opaque. A source without alpha counts as alpha 255.
void blit_multiply(Surface& target, const Surface& source, int x, int y);

}  // namespace kaleidra

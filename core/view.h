// The view metrics of the primary display. They hold 0, 0 and 1.0 until the full-screen run
// fixes them, once, before the prism and the particles are built; both read them only then.
#pragma once

namespace kaleidra {

extern int WIDTH;
extern int HEIGHT;
extern double SCALE;

// Sets WIDTH and HEIGHT and derives SCALE = max(0.5, HEIGHT / 1440.0).
void set_view_metrics(int width, int height);

// Back to the values at load (0, 0, 1.0); for tests that build several runs in one process.
void reset_view_metrics();

}  // namespace kaleidra

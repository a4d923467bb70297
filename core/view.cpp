/*
 * Keeps the display size and a scale that follows height alone as shared globals.
 */
#include "core/view.h"

#include <algorithm>

namespace kaleidra {

int WIDTH = 0;
int HEIGHT = 0;
double SCALE = 1.0;

void set_view_metrics(int width, int height) {
  WIDTH = width;
  HEIGHT = height;
  // Height 1080 gives 0.75; 720 or less gives 0.5.
  SCALE = std::max(0.5, static_cast<double>(height) / 1440.0);
}

void reset_view_metrics() {
  WIDTH = 0;
  HEIGHT = 0;
  SCALE = 1.0;
}

}  // namespace kaleidra

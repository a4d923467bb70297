// Which GL renderer the window system offers, asked without loading GL into this process: a
// software rasterizer, once loaded, keeps its threads and its memory for the life of the
// process even when the run never draws with it. The question is put to a short-lived child
// process, which takes everything the driver loaded with it when it ends.
#pragma once

#include <memory>

#include "gfx/display.h"

namespace kaleidra {

class PendingGlProbe {
 public:
  virtual ~PendingGlProbe() = default;
  // The answer, once: waits for it a bounded time, and answers unknown when none came.
  virtual GlProbe wait() = 0;
};

// The probe under way; nullptr where the platform has none (on Windows the system's own
// software GL is cheap to try in the process itself).
std::unique_ptr<PendingGlProbe> start_gl_probe_process();

}  // namespace kaleidra

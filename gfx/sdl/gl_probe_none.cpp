/*
 * Offers no GL probe: callers get nullptr and no process starts.
 */
#include "gfx/sdl/gl_probe.h"

namespace kaleidra {

std::unique_ptr<PendingGlProbe> start_gl_probe_process() { return nullptr; }

}  // namespace kaleidra

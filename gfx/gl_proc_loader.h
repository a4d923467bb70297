// How the GL renderer reaches the functions of a context it did not make: the display layer
// hands it a loader for the context current on the calling thread.
#pragma once

namespace kaleidra {

// Returns the address of the GL function `name` (e.g. SDL_GL_GetProcAddress), or nullptr.
// Some loaders (GLX's) hand out an address for any name: only the context's version and
// extensions say which functions really exist.
using GlProcLoader = void* (*)(const char* name);

}  // namespace kaleidra

#include "host/dpi.h"

namespace kaleidra {

// X11 reports displays in real pixels and scales nothing behind the program's back, so there is
// no awareness to declare.
void make_dpi_aware() {}

}  // namespace kaleidra

// Visibility verdicts by name, for test messages and the fake display's log.
#pragma once

#include "gfx/visibility.h"

namespace kaleidra::testing {

inline const char* visibility_name(Visibility visibility) {
  switch (visibility) {
    case Visibility::visible: return "visible";
    case Visibility::dark: return "dark";
    case Visibility::unknown: return "unknown";
  }
  return "unknown";
}

}  // namespace kaleidra::testing

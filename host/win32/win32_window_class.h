// The window classes this program registers for windows of its own (the settings dialog, the
// preview's child window).
#pragma once

#include <windows.h>

namespace kaleidra {

// The module the classes and windows belong to: the program itself.
inline HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

// Registers `name` once per process with the arrow cursor, `background` as the brush Windows
// erases with (nullptr: none) and DefWindowProcW as its procedure, which each window replaces
// with its own once it exists. True when the class is there, by this call or an earlier one.
bool register_window_class(const wchar_t* name, HBRUSH background);

}  // namespace kaleidra

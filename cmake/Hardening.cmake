# Exploit mitigations for everything this project builds.
#
# Linux: position-independent executables, full RELRO (the GOT is read-only once the loader has
# bound every symbol), stack protector, and glibc's checked string and memory functions.
# Windows: ASLR with a 64-bit address space (dynamicbase, high-entropy-va) and DEP (nxcompat).
include_guard(GLOBAL)

if(MSVC)
  add_link_options(/DYNAMICBASE /NXCOMPAT /HIGHENTROPYVA)
  return()
endif()

if(WIN32)
  # Recent binutils already default to these for PE; saying them keeps an older linker honest.
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE KALEIDRA_PIE_OUTPUT LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE does nothing without optimisation (glibc warns, and -Werror makes that fatal),
# and under the sanitizers the checked variants would hide accesses from their interceptors.
string(FIND "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" "-fsanitize=" KALEIDRA_SANITIZED)
if(KALEIDRA_SANITIZED EQUAL -1)
  add_compile_options(-U_FORTIFY_SOURCE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
endif()

# Cross-compiling to 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# so std::thread and friends work and winpthread can be linked statically).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALEIDRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALEIDRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALEIDRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALEIDRA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KALEIDRA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KALEIDRA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Look for libraries and headers only in the target's sysroot and in the
# prefixes handed in through CMAKE_PREFIX_PATH (the cross-built SDL2), never in
# the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${KALEIDRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The product is one .scr with no DLLs beside it: the compiler's runtimes (libgcc, libstdc++,
# winpthread) go into the executable, which then imports only Windows system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# mingw's own runtime objects carry debug sections; a release .scr ships without them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

# The same source gives the same bytes, wherever it is checked out and whenever it is built.
#
# Windows: mingw-w64's linker stamps the PE header with the time of the link (and the header's
# checksum follows it) unless told not to. A Release build also maps the source and build
# directories to fixed names, so that a __FILE__ or a debug section never carries the path of
# the clone. (The native build has neither today; the reproducibility suite checks that it stays
# so.)
# Packages: CPack dates every file in the .deb and the zip from SOURCE_DATE_EPOCH, set at
# packaging time from the last commit (cmake/CPackReproducible.cmake).
include_guard(GLOBAL)

if(WIN32 AND NOT MSVC)
  add_link_options(LINKER:--no-insert-timestamp)
  add_compile_options("$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=kaleidra>"
                      "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=kaleidra-build>")
endif()

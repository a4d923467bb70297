# Makes the Windows download: a zip holding kaleidra.scr and the install note (as INSTALL.txt,
# with Windows line endings), nothing else, no directory.
#
#   cmake -DSCR=path/to/kaleidra.scr -DNOTE=desktop/INSTALL-windows.txt -DOUTPUT=out.zip -P windows-zip.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SCR NOTE OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "windows-zip: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${SCR}" OR IS_DIRECTORY "${SCR}")
  message(FATAL_ERROR "windows-zip: no screensaver at ${SCR} (build it with scripts/build-windows)")
endif()
# A .scr is a Windows executable: anything else would install as a broken screensaver.
file(READ "${SCR}" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "4d5a")
  message(FATAL_ERROR "windows-zip: ${SCR} is not a Windows executable")
endif()

get_filename_component(output "${OUTPUT}" ABSOLUTE)
set(stage "${output}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${SCR}" "${stage}/kaleidra.scr")
file(READ "${NOTE}" note)
string(REPLACE "\r\n" "\n" note "${note}")
string(REPLACE "\n" "\r\n" note "${note}")
file(WRITE "${stage}/INSTALL.txt" "${note}")

file(REMOVE "${output}")
# Relative paths inside the archive: it is made from within the staging directory.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${output}" --format=zip "--mtime=2000-01-01 00:00:00 UTC" kaleidra.scr INSTALL.txt
  WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windows-zip: could not write ${output}")
endif()
message(STATUS "windows-zip: ${output}")

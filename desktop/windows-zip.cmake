# Makes the Windows download: a zip holding kaleidra.scr, the install note (as INSTALL.txt, with
# Windows line endings) and SHA256SUMS (the two files' SHA-256 sums, as `sha256sum -c` reads
# them), nothing else, no directory. The same files make the same zip, byte for byte.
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
set(sums "")
foreach(name kaleidra.scr INSTALL.txt)
  file(SHA256 "${stage}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${stage}/SHA256SUMS" "${sums}")

file(REMOVE "${output}")
# Relative paths inside the archive: it is made from within the staging directory. Nothing in it
# may depend on when or by whom it was made: the files are dated 2000-01-01 and get fixed
# permissions, and Info-ZIP's zip without its extra fields (-X) records no access or change
# time, no owner, and the date in UTC.
foreach(tool zip touch)
  find_program(KALEIDRA_${tool} ${tool})
  if(NOT KALEIDRA_${tool})
    file(REMOVE_RECURSE "${stage}")
    message(FATAL_ERROR "windows-zip: ${tool} is not installed")
  endif()
endforeach()
file(CHMOD "${stage}/kaleidra.scr" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
file(CHMOD "${stage}/INSTALL.txt" "${stage}/SHA256SUMS" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
  COMMAND "${KALEIDRA_touch}" -d "2000-01-01 00:00:00 UTC" kaleidra.scr INSTALL.txt SHA256SUMS
  WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${KALEIDRA_zip}" -q -X -D "${output}" kaleidra.scr INSTALL.txt SHA256SUMS
    WORKING_DIRECTORY "${stage}"
    RESULT_VARIABLE status)
endif()
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  file(REMOVE "${output}")
  message(FATAL_ERROR "windows-zip: could not write ${output}")
endif()
message(STATUS "windows-zip: ${output}")

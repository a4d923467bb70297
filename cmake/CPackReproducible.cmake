# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): every file in the package, and the
# archive members themselves, get the date of the source's last commit instead of the time of the
# build, so two builds of one commit make the same package. A SOURCE_DATE_EPOCH already in the
# environment wins; a source that is no git checkout keeps the build's own dates.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND DEFINED CPACK_KALEIDRA_SOURCE_DIR)
  find_program(KALEIDRA_GIT git)
  if(KALEIDRA_GIT)
    execute_process(
      COMMAND "${KALEIDRA_GIT}" -C "${CPACK_KALEIDRA_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE commit_time
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE status)
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
  endif()
endif()

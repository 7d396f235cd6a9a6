# SPDX-License-Identifier: MIT
# Fails when the playground's copy of the package's code (COMMITTED) is not
# the build's (BUILT), file by file (FILES).
set(stale "")
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT}/${file} ${COMMITTED}/${file}
    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs)
    list(APPEND stale ${file})
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " stale)
  message(FATAL_ERROR "docs/playground is not what the build makes (${stale} differ): "
    "cmake --build --preset wasm --target playground, then commit it")
endif()

# SPDX-License-Identifier: MIT
# Gumbo, the HTML5 parser that checks the output in the tests and the fuzz
# target, as the imported target "gumbo".
if(NOT TARGET gumbo)
  find_path(GUMBO_INCLUDE_DIR gumbo.h)
  find_library(GUMBO_LIBRARY gumbo)
  if(NOT GUMBO_INCLUDE_DIR OR NOT GUMBO_LIBRARY)
    message(FATAL_ERROR "Gumbo was not found: the tests and the fuzz target need it. Install Debian's libgumbo-dev (apt-get install libgumbo-dev), or configure with -DTEXTWEAVE_TESTS=OFF")
  endif()
  add_library(gumbo UNKNOWN IMPORTED)
  set_target_properties(gumbo PROPERTIES IMPORTED_LOCATION ${GUMBO_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${GUMBO_INCLUDE_DIR})
endif()

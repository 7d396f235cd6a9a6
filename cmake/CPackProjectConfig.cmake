# SPDX-License-Identifier: MIT
# Read by cpack before each generator runs.

# CPack leaves out a package's Depends when dpkg-shlibdeps is missing, and the
# package would install without the libraries it needs: stop instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(TEXTWEAVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TEXTWEAVE_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is not installed: it finds the Debian packages' dependencies. Install it (apt-get install dpkg-dev) and run cpack again.")
  endif()
endif()

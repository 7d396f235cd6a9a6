# SPDX-License-Identifier: MIT
# Writes the Debian packages' copyright file, in the machine-readable format,
# from LICENSE, so that the licence's text lives in one place.
#
#   cmake -DLICENSE=file -DCOPYRIGHT=file -DPACKAGE=name
#         -DCONTACT="Name <address>" -P DebianCopyright.cmake
#
# LICENSE is the MIT licence: a title line, a "Copyright (c) ..." line, then
# the permission notice. Debian names this licence Expat.

foreach(var LICENSE COPYRIGHT PACKAGE CONTACT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DebianCopyright.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(READ "${LICENSE}" text)
if(NOT text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "${LICENSE}: expected \"MIT License\", a blank line, \"Copyright (c) ...\", a blank line and the notice")
endif()
set(holders "${CMAKE_MATCH_1}")
set(notice "${CMAKE_MATCH_2}")

# In a field's continuation lines every line starts with a space, and an empty
# line is written " .".
string(REPLACE "\n\n" "\n.\n" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")

file(WRITE "${COPYRIGHT}" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PACKAGE}
Upstream-Contact: ${CONTACT}

Files: *
Copyright: ${holders}
License: Expat

License: Expat
 ${notice}
")

# SPDX-License-Identifier: MIT
# Run by cpack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# on each of them:
#
# - A package that holds programs or shared libraries must have a Depends
#   field. CPack leaves it out, and says no more than a status line, when
#   dpkg-shlibdeps finds nothing, as when it cannot run: such a package
#   would install without the libraries that its binaries need.
#
# - CPack gives a package that holds a shared library in /usr/lib a
#   postinst and a postrm of its own that run ldconfig. Debian has dpkg run
#   ldconfig once for all packages instead, through a trigger that the
#   package activates, and lintian rejects the scripts: they are replaced by
#   the trigger. Should a script hold anything but CPack's call of ldconfig,
#   this stops rather than drop it.

find_program(TEXTWEAVE_DPKG_DEB dpkg-deb)
if(NOT TEXTWEAVE_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is not installed (apt-get install dpkg)")
endif()
if(NOT CPACK_TOPLEVEL_DIRECTORY)
  message(FATAL_ERROR "DebianPostBuild.cmake runs in cpack, after the packages are made")
endif()

# Stops cpack, and removes the packages first: cpack would copy them out
# even so.
function(fail message)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "${message}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    fail("${command} failed: ${errors}")
  endif()
endfunction()

# Stops when the unpacked package at tree holds an ELF file but no Depends.
function(check_depends deb tree)
  file(STRINGS ${tree}/DEBIAN/control depends REGEX "^Depends: ")
  if(depends)
    return()
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${tree}/usr/*)
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK ${file})
      file(READ ${file} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        get_filename_component(name ${deb} NAME)
        file(RELATIVE_PATH file ${tree} ${file})
        fail("${name} has no Depends, yet holds the binary ${file}: dpkg-shlibdeps found none of the libraries that it needs")
      endif()
    endif()
  endforeach()
endfunction()

# Replaces CPack's ldconfig scripts, if the package has them, with the
# trigger. Returns in changed whether it did.
function(use_ldconfig_trigger deb tree changed)
  set(control ${tree}/DEBIAN)
  set(${changed} FALSE PARENT_SCOPE)
  if(NOT EXISTS ${control}/postinst AND NOT EXISTS ${control}/postrm)
    return()
  endif()
  foreach(script postinst:configure postrm:remove)
    string(REPLACE ":" ";" script ${script})
    list(GET script 0 name)
    list(GET script 1 action)
    file(READ ${control}/${name} text)
    if(NOT text STREQUAL "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"${action}\" ]; then\n\tldconfig\nfi\n")
      get_filename_component(package ${deb} NAME)
      fail("${package}: its ${name} does more than run ldconfig:\n${text}")
    endif()
    file(REMOVE ${control}/${name})
  endforeach()
  file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
  file(CHMOD ${control}/triggers PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(${changed} TRUE PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/post-build)
  file(REMOVE_RECURSE ${tree})
  run(${TEXTWEAVE_DPKG_DEB} --raw-extract ${deb} ${tree})
  check_depends(${deb} ${tree})
  use_ldconfig_trigger(${deb} ${tree} changed)
  if(changed)
    run(${TEXTWEAVE_DPKG_DEB} --root-owner-group -Z${CPACK_DEBIAN_COMPRESSION_TYPE} --build ${tree} ${deb})
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()

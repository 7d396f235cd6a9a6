# SPDX-License-Identifier: MIT
# The install rules. cmake --install puts the files under the prefix in the
# usual places, in three components: program (bin/textweave, its manual
# page, the licence, NEWS and the guides to the conventions and to the
# program), library (the shared library and its soname link) and
# development (the headers, the .so link, the static library, the
# pkg-config file, the CMake package, the library's manual page and its
# guide). The Debian packages are made of the same files (debian/*.install;
# the library's guide goes to libtextweave-dev's own folder of documents,
# debian/libtextweave-dev.docs).
include(CMakePackageConfigHelpers)

install(TARGETS textweave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES man/textweave.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES LICENSE NEWS docs/conventions.md docs/command-line.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES docs/library.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

# find_package(textweave) gives textweave::textweave, the shared library,
# and textweave::textweave_static.
set_target_properties(textweave_shared PROPERTIES EXPORT_NAME textweave)
set_target_properties(textweave_static PROPERTIES EXPORT_NAME textweave_static)
install(TARGETS textweave_shared textweave_static EXPORT textweave
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
    # A shared library is mapped, not run: no execute bits.
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/textweave.h ${PROJECT_BINARY_DIR}/include/textweave_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT textweave FILE textweaveTargets.cmake NAMESPACE textweave::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/textweave COMPONENT development)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textweaveConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES cmake/textweaveConfig.cmake ${PROJECT_BINARY_DIR}/textweaveConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/textweave COMPONENT development)

# The pkg-config file names the prefix that the files are installed under,
# known only when they are (cmake --install --prefix P): it is written then.
# Its directories stay relative to ${prefix}, as the bracket arguments keep
# it unexpanded. Libs.private is the C++ runtime, for a static link by the C
# compiler.
set(pc_libdir ${CMAKE_INSTALL_LIBDIR})
set(pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
foreach(var pc_libdir pc_includedir)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "\${prefix}/${${var}}")
  endif()
endforeach()
list(TRANSFORM textweave_cxx_runtime PREPEND -l OUTPUT_VARIABLE pc_libs_private)
list(JOIN pc_libs_private " " pc_libs_private)
set(pc ${PROJECT_BINARY_DIR}/pkgconfig/textweave.pc)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_libdir [=[${pc_libdir}]=])
  set(pc_includedir [=[${pc_includedir}]=])
  set(pc_libs_private [=[${pc_libs_private}]=])
  set(PROJECT_VERSION [=[${PROJECT_VERSION}]=])
  set(PROJECT_HOMEPAGE_URL [=[${PROJECT_HOMEPAGE_URL}]=])
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/textweave.pc.in\" \"${pc}\" @ONLY)
  " COMPONENT development)
install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# One manual page for the whole C interface, and a link to it under the
# name of each function that the header declares, so that man
# textweave_to_html finds it.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
set(textweave_man3_links "")
foreach(function IN LISTS textweave_functions)
  file(CREATE_LINK textweave.3 ${PROJECT_BINARY_DIR}/man/${function}.3 SYMBOLIC)
  list(APPEND textweave_man3_links ${PROJECT_BINARY_DIR}/man/${function}.3)
endforeach()
install(FILES man/textweave.3 ${textweave_man3_links}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

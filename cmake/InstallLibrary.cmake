# SPDX-License-Identifier: MIT
# The install rules of the libraries, for one layout.
#
#   textweave_install_library(LIBDIR dir EXPORT name
#                             RUNTIME component DEVELOPMENT component
#                             [EXCLUDE_FROM_ALL])
#
# RUNTIME gets the shared library and its soname link; DEVELOPMENT the
# headers, the .so link, the static library, the pkg-config file and the
# CMake package, whose targets file comes from the export set EXPORT.
# EXCLUDE_FROM_ALL keeps the rules out of a plain cmake --install: only an
# install of the components by name (as CPack does) runs them.
function(textweave_install_library)
  cmake_parse_arguments(PARSE_ARGV 0 arg "EXCLUDE_FROM_ALL" "LIBDIR;EXPORT;RUNTIME;DEVELOPMENT" "")
  set(exclude "")
  if(arg_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()

  install(TARGETS textweave_shared textweave_static EXPORT ${arg_EXPORT}
    LIBRARY DESTINATION ${arg_LIBDIR} COMPONENT ${arg_RUNTIME} NAMELINK_COMPONENT ${arg_DEVELOPMENT} ${exclude}
      # A shared library is mapped, not run: no execute bits.
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    ARCHIVE DESTINATION ${arg_LIBDIR} COMPONENT ${arg_DEVELOPMENT} ${exclude})
  install(FILES ${PROJECT_SOURCE_DIR}/include/textweave.h ${PROJECT_BINARY_DIR}/include/textweave_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${arg_DEVELOPMENT} ${exclude})

  # The pkg-config file names the prefix that the files are installed
  # under, known only when they are (cmake --install --prefix P): it is
  # written then. Its directories stay relative to ${prefix}, as the bracket
  # arguments keep it unexpanded.
  set(pc_libdir ${arg_LIBDIR})
  set(pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(var pc_libdir pc_includedir)
    if(NOT IS_ABSOLUTE "${${var}}")
      set(${var} "\${prefix}/${${var}}")
    endif()
  endforeach()
  set(pc ${PROJECT_BINARY_DIR}/pkgconfig/${arg_EXPORT}/textweave.pc)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(pc_libdir [=[${pc_libdir}]=])
    set(pc_includedir [=[${pc_includedir}]=])
    set(PROJECT_VERSION [=[${PROJECT_VERSION}]=])
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/textweave.pc.in\" \"${pc}\" @ONLY)
    " COMPONENT ${arg_DEVELOPMENT} ${exclude})
  install(FILES ${pc} DESTINATION ${arg_LIBDIR}/pkgconfig COMPONENT ${arg_DEVELOPMENT} ${exclude})

  install(EXPORT ${arg_EXPORT} FILE textweaveTargets.cmake NAMESPACE textweave::
    DESTINATION ${arg_LIBDIR}/cmake/textweave COMPONENT ${arg_DEVELOPMENT} ${exclude})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/textweaveConfig.cmake ${PROJECT_BINARY_DIR}/textweaveConfigVersion.cmake
    DESTINATION ${arg_LIBDIR}/cmake/textweave COMPONENT ${arg_DEVELOPMENT} ${exclude})
endfunction()

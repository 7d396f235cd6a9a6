# SPDX-License-Identifier: MIT
# The static library, textweave_static: libtextweave.a, whose one member
# defines the C interface and no other global symbol, so that a program may
# name its own functions and variables as it likes (append, convert,
# wide_lanes, ...).
#
# The library's objects are linked into one relocatable object (a partial
# link, -r), in which every symbol but the C interface's functions is then
# made local. Hidden visibility alone does not do it in an archive: hidden
# symbols are still global between the objects of a static link. Three
# details:
#
# - With link-time optimisation the objects hold the optimiser's code, and
#   the partial link optimises them as the shared library's link does, then
#   writes ordinary machine code (-flinker-output=nolto-rel): a program
#   links the archive with or without link-time optimisation of its own.
# - GCC gives the inline variables of C++ (the tags, the tables) the binding
#   STB_GNU_UNIQUE, which no tool makes local; -fno-gnu-unique makes them
#   weak.
# - A weak definition sits in a section group (COMDAT) named after it,
#   which the final link keeps once among all the objects of a program: a
#   program's own group of the same name would replace the library's. The
#   groups are dissolved, their sections kept as the library's own.
#
# Expects the object library textweave_objects and the list
# textweave_functions.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(textweave_objects PRIVATE -fno-gnu-unique)
endif()

if(CMAKE_CONFIGURATION_TYPES)
  set(textweave_configs ${CMAKE_CONFIGURATION_TYPES})
else()
  set(textweave_configs ${CMAKE_BUILD_TYPE})
endif()
get_target_property(textweave_ipo textweave_objects INTERPROCEDURAL_OPTIMIZATION)
set(textweave_partial_link -r -nostdlib)
if(textweave_ipo OR CMAKE_CXX_FLAGS MATCHES "(^| )-flto")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "The static library is made with GCC's partial link of link-time optimised objects: configure ${CMAKE_CXX_COMPILER_ID} without CMAKE_INTERPROCEDURAL_OPTIMIZATION")
  endif()
  # The flags that the shared library's link is given, for the optimiser's
  # code generation.
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  list(APPEND textweave_partial_link ${flags} ${CMAKE_CXX_COMPILE_OPTIONS_IPO} ${CMAKE_CXX_COMPILE_OPTIONS_PIC}
    -fno-gnu-unique -flinker-output=nolto-rel)
  foreach(config IN LISTS textweave_configs)
    string(TOUPPER "${config}" config_upper)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${config_upper}}")
    list(JOIN flags "$<SEMICOLON>" flags)
    list(APPEND textweave_partial_link "$<$<CONFIG:${config}>:${flags}>")
  endforeach()
endif()

set(textweave_interface ${CMAKE_CURRENT_BINARY_DIR}/textweave_interface.txt)
list(JOIN textweave_functions "\n" textweave_interface_lines)
file(CONFIGURE OUTPUT ${textweave_interface} CONTENT "${textweave_interface_lines}\n")

set(textweave_combined ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/textweave_static.dir/textweave.o)
add_custom_command(OUTPUT ${textweave_combined}
  COMMAND ${CMAKE_CXX_COMPILER} ${textweave_partial_link} $<TARGET_OBJECTS:textweave_objects>
    -o ${textweave_combined}.partial
  COMMAND ${CMAKE_OBJCOPY} --keep-global-symbols=${textweave_interface} --remove-section=.group
    ${textweave_combined}.partial ${textweave_combined}
  COMMAND ${CMAKE_COMMAND} -E rm ${textweave_combined}.partial
  DEPENDS $<TARGET_OBJECTS:textweave_objects> ${textweave_interface}
  COMMENT "Linking the library's objects into one, its C interface alone global"
  COMMAND_EXPAND_LISTS
  VERBATIM)

add_library(textweave_static STATIC ${textweave_combined})
set_target_properties(textweave_static PROPERTIES
  OUTPUT_NAME textweave
  LINKER_LANGUAGE CXX
  # Ordinary machine code: archived with ar, not the optimiser's wrapper.
  INTERPROCEDURAL_OPTIMIZATION OFF
  ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# The custom command depends on the objects' files; the target-level
# dependency makes every generator build them first (Unix Makefiles has no
# rule for another target's objects).
add_dependencies(textweave_static textweave_objects)
target_include_directories(textweave_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The C++ runtime that the library needs: what the C++ compiler links and
# the C compiler does not (libstdc++ and libm with GCC). A program linked by
# the C++ compiler has it already; one linked by the C compiler, as CMake
# links a project of C alone, gets it from here.
set(textweave_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM textweave_cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES textweave_cxx_runtime)
list(JOIN textweave_cxx_runtime "$<SEMICOLON>" runtime)
target_link_libraries(textweave_static INTERFACE "$<$<LINK_LANGUAGE:C>:${runtime}>")

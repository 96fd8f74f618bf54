# olvex_add_library: how each of the three libraries is built.
#
#   olvex_add_library(NAME
#     SOURCES file...          the library's code (under src/)
#     PUBLIC_HEADERS file...   the installed headers, relative to include/ (every one listed)
#     [DEPENDS lib...]         olvex libraries it builds on
#     [CARRY objlib...])       OBJECT libraries of internal helpers that the shared library
#                              carries, hidden, inside itself
#
# makes three targets:
#   NAME_objects    the sources compiled once: position-independent, hidden visibility, with
#                   include/ and src/ of the library (and of what it builds on) on the path
#   NAME            the shared library (SONAME NAME.so.MAJOR) made of those objects: it exports
#                   only what the public headers mark OLVEX_API, and its users see include/ only
#   NAME_internal   a static library of the same objects, for programs that call internals
#                   (src/ on their include path); a shared library could not serve them, as it
#                   exports no internal function
include_guard(GLOBAL)

# Hidden visibility and position-independent code, for objects that go into a shared library.
function(olvex_hidden_objects target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE olvex_options)
endfunction()

function(olvex_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;DEPENDS;CARRY")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  # Only olvex names go into the dynamic symbol table (see exports.map).
  set(exports_map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/exports.map)

  add_library(${name}_objects OBJECT ${arg_SOURCES})
  olvex_hidden_objects(${name}_objects)
  target_include_directories(${name}_objects PUBLIC ${dir}/include ${dir}/src)
  foreach(dependency ${arg_DEPENDS})
    # Only the headers of what it builds on: the objects are linked by the targets below.
    target_include_directories(${name}_objects PUBLIC
      $<TARGET_PROPERTY:${dependency}_objects,INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()

  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${name}_objects ${arg_CARRY} olvex_options PUBLIC ${arg_DEPENDS})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${dir}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${exports_map}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports_map})

  add_library(${name}_internal STATIC)
  target_link_libraries(${name}_internal PUBLIC ${name}_objects)
  foreach(dependency ${arg_DEPENDS})
    target_link_libraries(${name}_internal PUBLIC ${dependency}_internal)
  endforeach()

  install(TARGETS ${name} EXPORT olvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(header ${arg_PUBLIC_HEADERS})
    get_filename_component(subdir ${header} DIRECTORY)
    install(FILES ${dir}/include/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${subdir})
  endforeach()
endfunction()

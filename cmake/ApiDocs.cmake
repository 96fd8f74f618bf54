# The API reference: Doxygen over the public headers, part of every build when doxygen is
# installed (the `docs` target), into ${PROJECT_BINARY_DIR}/docs/api/html. A public
# declaration without documentation, or documentation that does not fit its declaration, is an
# error, so that the reference stays complete.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no API reference (./dev setup installs it)")
  return()
endif()

set(OLVEX_DOCS_DIR ${PROJECT_BINARY_DIR}/docs/api)
set(OLVEX_DOCS_INPUTS
  ${PROJECT_SOURCE_DIR}/drivers/common/include
  ${PROJECT_SOURCE_DIR}/drivers/notemerge/include
  ${PROJECT_SOURCE_DIR}/drivers/notediff/include
  ${PROJECT_BINARY_DIR}/drivers/common/include
  ${PROJECT_SOURCE_DIR}/docs/api.md
  ${PROJECT_SOURCE_DIR}/docs/namespaces.dox)
list(JOIN OLVEX_DOCS_INPUTS " " OLVEX_DOXYGEN_INPUT)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${OLVEX_DOCS_DIR}/Doxyfile @ONLY)

file(GLOB_RECURSE OLVEX_DOCS_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/drivers/*/include/*.h ${PROJECT_SOURCE_DIR}/drivers/*/include/*.hpp)
add_custom_command(OUTPUT ${OLVEX_DOCS_DIR}/html/index.html
  COMMAND ${DOXYGEN_EXECUTABLE} ${OLVEX_DOCS_DIR}/Doxyfile
  DEPENDS ${OLVEX_DOCS_DIR}/Doxyfile ${OLVEX_DOCS_HEADERS} ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/namespaces.dox
          ${PROJECT_BINARY_DIR}/drivers/common/include/olvex/version.hpp
  WORKING_DIRECTORY ${OLVEX_DOCS_DIR}
  COMMENT "Building the API reference (doxygen)" VERBATIM)
add_custom_target(docs ALL DEPENDS ${OLVEX_DOCS_DIR}/html/index.html)

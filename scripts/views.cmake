# The views of the olvex program: `olvex show` and `olvex diff` (text and page), and git's diff
# set up for notebooks. A library of their own, so that the tests and the fuzz targets reach them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
pkg_check_modules(LIBGVC REQUIRED IMPORTED_TARGET libgvc)
# The layout and SVG plugins are linked in rather than loaded from Graphviz's plugin folder.
find_library(GVPLUGIN_DOT gvplugin_dot_layout PATHS ${LIBGVC_LIBDIR}/graphviz REQUIRED NO_DEFAULT_PATH)
find_library(GVPLUGIN_CORE gvplugin_core PATHS ${LIBGVC_LIBDIR}/graphviz REQUIRED NO_DEFAULT_PATH)

# The page's style and script, kept as files of their own, become strings in the program.
set(OLVEX_VIEW_DIR ${CMAKE_CURRENT_LIST_DIR}/olvex/view)
set(OLVEX_PAGE_ASSETS ${CMAKE_CURRENT_BINARY_DIR}/page_assets.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OLVEX_VIEW_DIR}/page.css ${OLVEX_VIEW_DIR}/page.js)
file(READ ${OLVEX_VIEW_DIR}/page.css OLVEX_PAGE_CSS)
file(READ ${OLVEX_VIEW_DIR}/page.js OLVEX_PAGE_JS)
file(CONFIGURE OUTPUT ${OLVEX_PAGE_ASSETS} CONTENT
"// Made by scripts/views.cmake from page.css and page.js.
#include \"page_assets.hpp\"
namespace olvex::view {
const char* const kPageCss = R\"olvexasset(@OLVEX_PAGE_CSS@)olvexasset\";
const char* const kPageJs = R\"olvexasset(@OLVEX_PAGE_JS@)olvexasset\";
}
" @ONLY)

add_library(olvexview STATIC
  ${OLVEX_VIEW_DIR}/notebook.cpp
  ${OLVEX_VIEW_DIR}/notebook_diff.cpp
  ${OLVEX_VIEW_DIR}/line_diff.cpp
  ${OLVEX_VIEW_DIR}/conflict_regions.cpp
  ${OLVEX_VIEW_DIR}/style.cpp
  ${OLVEX_VIEW_DIR}/text_view.cpp
  ${OLVEX_VIEW_DIR}/pipeline_graph.cpp
  ${OLVEX_VIEW_DIR}/graph_layout.cpp
  ${OLVEX_VIEW_DIR}/html_page.cpp
  ${OLVEX_VIEW_DIR}/diff_args.cpp
  ${OLVEX_VIEW_DIR}/load.cpp
  ${OLVEX_VIEW_DIR}/output.cpp
  ${OLVEX_PAGE_ASSETS}
  ${CMAKE_CURRENT_LIST_DIR}/olvex/show_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/diff_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/git_diff_setup.cpp
)
target_include_directories(olvexview PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${OLVEX_VIEW_DIR})
target_link_libraries(olvexview PUBLIC olvexfront notediff CLI11::CLI11
  PRIVATE PkgConfig::LIBGIT2 PkgConfig::LIBGVC ${GVPLUGIN_DOT} ${GVPLUGIN_CORE} olvex_options)
# The plugins live outside the linker's search path: the program finds them where they are.
get_filename_component(OLVEX_GVPLUGIN_DIR ${GVPLUGIN_DOT} DIRECTORY)
set_target_properties(olvex PROPERTIES BUILD_RPATH "${OLVEX_GVPLUGIN_DIR}" INSTALL_RPATH "${CMAKE_INSTALL_RPATH};${OLVEX_GVPLUGIN_DIR}")

target_link_libraries(olvex PRIVATE olvexview)

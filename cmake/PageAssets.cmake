# olvex_page_assets(OUTPUT VIEW_DIR): writes OUTPUT, a C++ file holding the page's style sheet
# and script (VIEW_DIR/page.css, page.js) as strings; CMake runs again when either changes.
function(olvex_page_assets output view_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${view_dir}/page.css ${view_dir}/page.js)
  file(READ ${view_dir}/page.css OLVEX_PAGE_CSS)
  file(READ ${view_dir}/page.js OLVEX_PAGE_JS)
  file(CONFIGURE OUTPUT ${output} CONTENT
"// Made by cmake/PageAssets.cmake from page.css and page.js.
#include \"page_assets.hpp\"
namespace olvex::view {
const char* const kPageCss = R\"olvexasset(@OLVEX_PAGE_CSS@)olvexasset\";
const char* const kPageJs = R\"olvexasset(@OLVEX_PAGE_JS@)olvexasset\";
}
" @ONLY)
endfunction()

# The libraries the views use: libgit2 (line diffs) and Graphviz (layout), its layout and SVG
# plugins linked in rather than loaded from Graphviz's plugin folder at run time.
macro(olvex_find_view_libraries)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
  pkg_check_modules(LIBGVC REQUIRED IMPORTED_TARGET libgvc)
  find_library(GVPLUGIN_DOT gvplugin_dot_layout PATHS ${LIBGVC_LIBDIR}/graphviz REQUIRED NO_DEFAULT_PATH)
  find_library(GVPLUGIN_CORE gvplugin_core PATHS ${LIBGVC_LIBDIR}/graphviz REQUIRED NO_DEFAULT_PATH)
  get_filename_component(OLVEX_GVPLUGIN_DIR ${GVPLUGIN_DOT} DIRECTORY)
endmacro()

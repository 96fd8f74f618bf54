# The views of the olvex program: `olvex show` and `olvex diff` (text and page), and git's diff
# set up for notebooks. A library of their own, so that the tests and the fuzz targets reach them.
include(${PROJECT_SOURCE_DIR}/cmake/PageAssets.cmake)
olvex_find_view_libraries()
set(OLVEX_VIEW_DIR ${CMAKE_CURRENT_LIST_DIR}/olvex/view)
set(OLVEX_PAGE_ASSETS ${CMAKE_CURRENT_BINARY_DIR}/page_assets.cpp)
olvex_page_assets(${OLVEX_PAGE_ASSETS} ${OLVEX_VIEW_DIR})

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
target_link_libraries(olvexview PUBLIC olvexfront notediff_internal CLI11::CLI11
  PRIVATE PkgConfig::LIBGIT2 PkgConfig::LIBGVC ${GVPLUGIN_DOT} ${GVPLUGIN_CORE} olvex_options)
# The plugins live outside the loader's search path: the program finds them where they are.
set_target_properties(olvex PROPERTIES BUILD_RPATH "${OLVEX_GVPLUGIN_DIR}" INSTALL_RPATH "${CMAKE_INSTALL_RPATH};${OLVEX_GVPLUGIN_DIR}")

target_link_libraries(olvex PRIVATE olvexview)

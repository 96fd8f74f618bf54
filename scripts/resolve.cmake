# The parts of olvex that resolve conflicted notebooks and check the pipeline graph: taking a
# side per conflict (olvex resolve), the terminal merge tool behind git mergetool, git's index
# stages, and the graph check of olvex check. They join the olvexfront library.
target_sources(olvexfront PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/olvex/graph_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/stage_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/git_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/decisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/resolve_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/record_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/file_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/merge_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/notebook_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/resolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/open_conflict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/resolve_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/resolve_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/mergetool_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/mergetool_entry.cpp
)
target_link_libraries(olvexfront PRIVATE CLI11::CLI11)

# The merge tool shows each conflict through the views (views.cmake, read after this file).
add_library(olvexmergetool STATIC
  ${CMAKE_CURRENT_LIST_DIR}/olvex/conflict_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/mergetool_command.cpp
)
target_link_libraries(olvexmergetool PUBLIC olvexfront olvexview PRIVATE notemerge_internal CLI11::CLI11 olvex_options)
target_link_libraries(olvex PRIVATE olvexmergetool)

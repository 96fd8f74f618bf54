# olvexdiff: prints the diff of two notebook files.
add_executable(olvexdiff ${CMAKE_CURRENT_LIST_DIR}/olvexdiff.cpp ${CMAKE_CURRENT_LIST_DIR}/olvexdiff/parts_read.cpp)
target_include_directories(olvexdiff PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(olvexdiff PRIVATE notediff olvexcli olvex_options)
install(TARGETS olvexdiff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

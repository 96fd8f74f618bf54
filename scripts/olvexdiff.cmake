# olvexdiff: prints the diff of two notebook files.
add_executable(olvexdiff ${CMAKE_CURRENT_LIST_DIR}/olvexdiff.cpp ${CMAKE_CURRENT_LIST_DIR}/olvexdiff/parts_read.cpp)
# allowed_cpus.hpp, header only, from the engines' own helpers.
target_include_directories(olvexdiff PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../drivers/common/src)
target_link_libraries(olvexdiff PRIVATE notediff olvexcli olvex_options)
install(TARGETS olvexdiff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

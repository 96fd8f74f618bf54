# olvex: registration of the merge driver with git, its status, and the leftover-conflict check.
# The work is in a small library of its own, so that the tests can call it directly.
add_library(olvexfront STATIC
  ${CMAKE_CURRENT_LIST_DIR}/olvex/git.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/driver_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/driver_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/driver_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/attributes_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/config_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/registration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/attribute_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olvex/conflict_check.cpp
)
# Headers are included as "olvex/<name>.hpp" and "cli_support.hpp", from this folder.
target_include_directories(olvexfront PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(olvexfront PUBLIC olvexcommon_internal PRIVATE notemerge_internal olvex_options)

add_executable(olvex ${CMAKE_CURRENT_LIST_DIR}/olvex.cpp)
target_link_libraries(olvex PRIVATE olvexfront olvexcli olvex_options)
install(TARGETS olvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages, written in scdoc's format (man/*.scd) and installed under share/man.
find_program(OLVEX_SCDOC scdoc)
file(GLOB OLVEX_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.scd)
if(NOT OLVEX_SCDOC)
  message(WARNING "scdoc not found: the man pages are not built (./dev setup installs it)")
  return()
endif()

set(OLVEX_MAN_PAGES)
foreach(source ${OLVEX_MAN_SOURCES})
  get_filename_component(page ${source} NAME_WLE)  # olvex.1
  string(REGEX MATCH "[0-9]$" section ${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${OLVEX_SCDOC} -DINPUT=${source} -DOUTPUT=${output}
            -P ${CMAKE_CURRENT_LIST_DIR}/RunScdoc.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/RunScdoc.cmake
    COMMENT "Building the man page ${page}" VERBATIM)
  list(APPEND OLVEX_MAN_PAGES ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(olvex_man_pages ALL DEPENDS ${OLVEX_MAN_PAGES})

# Installing and packaging: the CMake package config (find_package(olvex)), pkg-config files,
# man pages, the documentation, and a Debian package built by CPack.
include(CMakePackageConfigHelpers)

# The libraries a consumer links, with their imported names olvex::common, olvex::notemerge
# and olvex::notediff. Their public headers need C++20.
set(OLVEX_LIBRARIES olvexcommon notemerge)
if(TARGET notediff)
  list(APPEND OLVEX_LIBRARIES notediff)
endif()
set_target_properties(olvexcommon PROPERTIES EXPORT_NAME common)
target_compile_features(olvexcommon PUBLIC cxx_std_20)

# CMake package config.
set(OLVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/olvex)
install(EXPORT olvexTargets NAMESPACE olvex:: DESTINATION ${OLVEX_CMAKE_DIR} FILE olvexTargets.cmake)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/olvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/olvexConfig.cmake INSTALL_DESTINATION ${OLVEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/olvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/olvexConfig.cmake ${PROJECT_BINARY_DIR}/package/olvexConfigVersion.cmake
  DESTINATION ${OLVEX_CMAKE_DIR})

# pkg-config files. They name the prefix relative to their own folder, so an installed tree
# can be moved (or installed with --prefix elsewhere than configured).
set(OLVEX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(OLVEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH OLVEX_PC_UP "/olvex/${OLVEX_PKGCONFIG_DIR}" "/olvex")
  set(OLVEX_PC_PREFIX "\${pcfiledir}/${OLVEX_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(OLVEX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(OLVEX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(library ${OLVEX_LIBRARIES})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${library}.pc.in ${PROJECT_BINARY_DIR}/package/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${library}.pc DESTINATION ${OLVEX_PKGCONFIG_DIR})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder.
set(OLVEX_PACKAGE_MAINTAINER "olvex maintainers <maintainers@olvex.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "A git merge driver for pipeline notebooks (olvexmerge), the olvex program that registers it and checks notebooks for leftover conflicts, and the notemerge and notediff libraries with their headers.")
set(CPACK_PACKAGE_CONTACT "${OLVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS git)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libgit2 is opened at run time by the in-process source merge (which leaves every merge to git
# without it), so dpkg-shlibdeps does not see it: the package recommends it.
if(OLVEX_LIBGIT2_LIBRARY)
  get_filename_component(olvex_libgit2_file ${OLVEX_LIBGIT2_LIBRARY} REALPATH)
  execute_process(COMMAND dpkg-query -S ${olvex_libgit2_file} OUTPUT_VARIABLE olvex_libgit2_owner
    RESULT_VARIABLE olvex_libgit2_rc ERROR_QUIET)
  if(olvex_libgit2_rc EQUAL 0 AND olvex_libgit2_owner MATCHES "^([^:,]+)")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ${CMAKE_MATCH_1})
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The Python package is a Debian package of its own, python3-olvex, as Debian's Python modules
# are: its extension is built for one python3 version, and the merge driver needs no Python.
if(OLVEX_HAVE_PYTHON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified python)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME olvex)
  set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-olvex)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_GENERATE_SHLIBS OFF)  # an extension module, no library
  # Built for python3.X: it loads in no other minor version.
  set(olvex_python ${OLVEX_PYTHON_VERSION_MAJOR}.${OLVEX_PYTHON_VERSION_MINOR})
  math(EXPR olvex_python_next "${OLVEX_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "olvex (= ${PROJECT_VERSION}), python3 (>= ${olvex_python}~), python3 (<< ${OLVEX_PYTHON_VERSION_MAJOR}.${olvex_python_next})")
  # dpkg-shlibdeps runs in each package's staging folder: the libraries sit in olvex's, beside it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../Unspecified/usr/${CMAKE_INSTALL_LIBDIR})
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python 3 package olvex: the notebook merge and diff in memory, over Python objects or JSON texts, from the olvex libraries.")
endif()
include(CPack)

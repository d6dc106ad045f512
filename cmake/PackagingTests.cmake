# SPDX-License-Identifier: GPL-3.0-or-later
# Checks of what gets installed: the validators the desktop's own tools apply, the packaged
# entry against the program's own, and the Debian package's contents.
find_program(FANTARO_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(FANTARO_APPSTREAMCLI appstreamcli REQUIRED)
find_program(FANTARO_XMLLINT xmllint REQUIRED)

set(pkg_tests ${CMAKE_SOURCE_DIR}/tests/packaging)

if(FANTARO_BUILD_GUI)
  add_test(NAME packaging.desktop_entry
           COMMAND ${FANTARO_DESKTOP_FILE_VALIDATE} ${FANTARO_DATA_OUT}/applications/fantaro.desktop)
  add_test(NAME packaging.metainfo
           COMMAND ${FANTARO_APPSTREAMCLI} validate --no-net --explain
                   ${FANTARO_PACKAGING_DIR}/${FANTARO_APP_ID}.metainfo.xml)
  add_test(NAME packaging.mime_package
           COMMAND ${pkg_tests}/check_mime.sh ${FANTARO_PACKAGING_DIR}/fantaro.xml)

  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(fantaro_packaging_tests ${pkg_tests}/entry_match_test.cpp)
  target_link_libraries(fantaro_packaging_tests PRIVATE fantaro_qt fantaro_pictures GTest::gtest_main)
  target_compile_definitions(fantaro_packaging_tests PRIVATE
    FANTARO_CMAKE_COMMAND="${CMAKE_COMMAND}"
    FANTARO_DESKTOP_ENTRY_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cmake"
    FANTARO_INSTALLED_EXE="${CMAKE_INSTALL_FULL_BINDIR}/fantaro"
    FANTARO_CONFIGURED_ENTRY="${FANTARO_DATA_OUT}/applications/fantaro.desktop"
    FANTARO_MIME_PACKAGE="${FANTARO_PACKAGING_DIR}/fantaro.xml")
  gtest_discover_tests(fantaro_packaging_tests TEST_PREFIX packaging. DISCOVERY_TIMEOUT 60)

  add_test(NAME packaging.help COMMAND ${pkg_tests}/check_help.sh ${CMAKE_SOURCE_DIR}/docs/help)

  # Builds the whole package, so it needs everything built first: run it after a full build.
  find_program(FANTARO_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  add_test(NAME packaging.deb
           COMMAND ${pkg_tests}/check_deb.sh ${CMAKE_BINARY_DIR} ${pkg_tests}/deb-files.txt)
  set_tests_properties(packaging.deb PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()

# The man pages and the README describe every option that --help names.
if(FANTARO_BUILD_GUI)
  add_test(NAME packaging.docs COMMAND ${pkg_tests}/check_docs.sh ${CMAKE_SOURCE_DIR}
           $<TARGET_FILE:fantaro-render> $<TARGET_FILE:fantaro>)
else()
  add_test(NAME packaging.docs COMMAND ${pkg_tests}/check_docs.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:fantaro-render>)
endif()

# Every source file carries the licence header.
option(FANTARO_CHECK_SPDX "Check that every source file has its SPDX licence header" ON)
if(FANTARO_CHECK_SPDX)
  add_test(NAME packaging.spdx_headers COMMAND ${CMAKE_SOURCE_DIR}/scripts/spdx-check
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()

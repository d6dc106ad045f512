# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where (FHS, under CMAKE_INSTALL_PREFIX), and the Debian package
# that `cpack -G DEB` builds from the same rules. Only files the installed program uses go in:
# the sample picture stays out, since only scripts/run.sh opens it.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cmake)

set(FANTARO_APP_ID example.pelidor.fantaro)  # AppStream component id; the desktop id stays fantaro
set(FANTARO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(FANTARO_DATA_OUT ${CMAKE_BINARY_DIR}/data)

find_program(FANTARO_SCDOC scdoc REQUIRED)
find_program(FANTARO_GZIP gzip REQUIRED)

# --- man pages: scdoc sources, dated by the release so that a rebuild gives the same bytes ---
set(FANTARO_RELEASE_EPOCH 1797465600)  # 2026-12-17, the date of release 0.2 in the metainfo
set(FANTARO_MAN_PAGES fantaro-render)
if(FANTARO_BUILD_GUI)
  list(APPEND FANTARO_MAN_PAGES fantaro)
endif()
set(FANTARO_DATA_FILES)
foreach(page ${FANTARO_MAN_PAGES})
  set(src ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(out ${FANTARO_DATA_OUT}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FANTARO_DATA_OUT}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${FANTARO_RELEASE_EPOCH}
            sh -c "'${FANTARO_SCDOC}' < '${src}' > '${FANTARO_DATA_OUT}/man/${page}.1'"
    COMMAND ${FANTARO_GZIP} -9nkf ${FANTARO_DATA_OUT}/man/${page}.1
    DEPENDS ${src}
    COMMENT "Man page ${page}.1"
    VERBATIM)
  list(APPEND FANTARO_DATA_FILES ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(TARGETS fantaro-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Modules, found relative to the programs' folder: the encoders, opened at the first recording,
# and (the window's) picture codecs, opened at the first picture.
install(TARGETS fantaro-codecs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/fantaro)
install(FILES ${FANTARO_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fantaro)
# The package's changelog, compressed without a time stamp so that a rebuild gives the same bytes.
set(changelog ${FANTARO_DATA_OUT}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FANTARO_DATA_OUT}
  COMMAND sh -c "'${FANTARO_GZIP}' -9n < '${FANTARO_PACKAGING_DIR}/changelog' > '${changelog}'"
  DEPENDS ${FANTARO_PACKAGING_DIR}/changelog
  COMMENT "Package changelog"
  VERBATIM)
list(APPEND FANTARO_DATA_FILES ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fantaro)
install(FILES ${FANTARO_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME fantaro)

if(FANTARO_BUILD_GUI)
  find_program(FANTARO_RSVG_CONVERT rsvg-convert REQUIRED)
  install(TARGETS fantaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS fantaro-pictures LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/fantaro)
  install(FILES ${FANTARO_HELP_SOURCES} DESTINATION ${CMAKE_INSTALL_DATADIR}/fantaro/help)

  # --- icons: the program's own SVGs, plus PNGs for desktops that do not draw SVG -----------
  set(FANTARO_ICON_SIZES 16 32 48 64 128 256)
  set(icon_sources
    "apps|fantaro|${CMAKE_SOURCE_DIR}/assets/icons/fantaro.svg"
    "mimetypes|application-x-fantaro|${CMAKE_SOURCE_DIR}/assets/icons/fantaro-document.svg")
  foreach(entry ${icon_sources})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 context)
    list(GET entry 1 name)
    list(GET entry 2 svg)
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context}
            RENAME ${name}.svg)
    foreach(size ${FANTARO_ICON_SIZES})
      set(dir ${FANTARO_DATA_OUT}/icons/${size}x${size}/${context})
      set(png ${dir}/${name}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${FANTARO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}.tmp ${svg}
        COMMAND ${CMAKE_COMMAND} -E rename ${png}.tmp ${png}
        DEPENDS ${svg}
        COMMENT "Icon ${name} ${size}x${size}"
        VERBATIM)
      list(APPEND FANTARO_DATA_FILES ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context})
    endforeach()
  endforeach()

  # --- desktop entry, MIME package, AppStream metainfo ----------------------------------------
  # The entry names the installed executable, so it is written at install time, when the prefix
  # is known for sure (cpack installs under /usr whatever the configured prefix), and straight
  # into the destination: a read-only build tree installs too. The copy made here, for the
  # configured prefix, is the one the validation tests look at.
  fantaro_write_desktop_entry(${CMAKE_INSTALL_FULL_BINDIR}/fantaro
                              ${FANTARO_DATA_OUT}/applications/fantaro.desktop)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(exe_at_install "${CMAKE_INSTALL_BINDIR}/fantaro")
  else()
    set(exe_at_install "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fantaro")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
    set(apps_at_install "${CMAKE_INSTALL_DATADIR}/applications")
  else()
    set(apps_at_install "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications")
  endif()
  install(CODE "
    include(\"${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cmake\")
    set(entry \"\$ENV{DESTDIR}${apps_at_install}/fantaro.desktop\")
    message(STATUS \"Installing: \${entry}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${apps_at_install}\")
    fantaro_write_desktop_entry(\"${exe_at_install}\" \"\${entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")")

  install(FILES ${FANTARO_PACKAGING_DIR}/fantaro.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${FANTARO_PACKAGING_DIR}/${FANTARO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

add_custom_target(fantaro_data ALL DEPENDS ${FANTARO_DATA_FILES})

# --- Debian package ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fantaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Pelidor)
set(CPACK_PACKAGE_CONTACT "Pelidor <fantaro@pelidor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "digital-art tool that lets a picture drift into something else")
# CPack puts the summary line first itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fantaro opens a picture (BMP, PNG or JPEG) and lets it drift: its pixels
shake, swirl around the centre and gather noise, at strengths set by four
sliders. Drag over it to paint thick strokes of a random colour, or apply one
of five filters. Nothing is ever written back to the picture.
.
fantaro-render drifts a picture the same way from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # fantaro_0.2-1_amd64.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pelidor.example/fantaro)
# The libraries linked are found by dpkg-shlibdeps; what is only loaded at run time is named:
# the Japanese face of the interface, Qt's translations, the window-system plugins and the
# SVG plugins that draw the icons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, qt6-qpa-plugins, libqt6svg6")
# CPack would call ldconfig for any library under /usr/lib; the modules are opened by path, so
# these scripts do nothing instead.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${FANTARO_PACKAGING_DIR}/postinst ${FANTARO_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# What gets installed does not change with a sanitizer: the release tree checks it, once.
if(FANTARO_BUILD_TESTS AND NOT FANTARO_SANITIZE AND NOT FANTARO_TSAN AND NOT FANTARO_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingTests.cmake)
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package that
# `cmake --build build --target package` writes: build/amorbox_<version>_amd64.deb.
# Included from the top-level CMakeLists.txt (CPack wants the top-level scope).

include(GNUInstallDirs)

set(AMOR_APP_ID "org.amorbox.Amorbox" CACHE STRING
    "Application id: names the desktop entry, the AppStream file and the icon")
set(AMOR_HOMEPAGE "https://amorbox.example.org" CACHE STRING
    "Project home page; the AppStream screenshots are its docs/*.png")

set(AMOR_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(AMOR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(AMOR_VERSION ${PROJECT_VERSION})

configure_file(${AMOR_PACKAGING_DIR}/amorbox.desktop.in
               ${AMOR_PACKAGING_OUT}/${AMOR_APP_ID}.desktop @ONLY)
configure_file(${AMOR_PACKAGING_DIR}/amorbox.metainfo.xml.in
               ${AMOR_PACKAGING_OUT}/${AMOR_APP_ID}.metainfo.xml @ONLY)
configure_file(${AMOR_PACKAGING_DIR}/amorbox.1 ${AMOR_PACKAGING_OUT}/amorbox.1 @ONLY)

# The man page and the changelog ship compressed, without a time stamp (gzip -n), so builds are reproducible.
add_custom_command(
  OUTPUT ${AMOR_PACKAGING_OUT}/amorbox.1.gz
  COMMAND gzip -9nc ${AMOR_PACKAGING_OUT}/amorbox.1 > ${AMOR_PACKAGING_OUT}/amorbox.1.gz
  DEPENDS ${AMOR_PACKAGING_OUT}/amorbox.1
  COMMENT "Compressing the man page")
add_custom_command(
  OUTPUT ${AMOR_PACKAGING_OUT}/changelog.gz
  COMMAND gzip -9nc ${AMOR_PACKAGING_DIR}/changelog > ${AMOR_PACKAGING_OUT}/changelog.gz
  DEPENDS ${AMOR_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(amor-manpage ALL DEPENDS ${AMOR_PACKAGING_OUT}/amorbox.1.gz
                                           ${AMOR_PACKAGING_OUT}/changelog.gz)

install(FILES ${AMOR_PACKAGING_OUT}/${AMOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${AMOR_PACKAGING_OUT}/${AMOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${AMOR_PACKAGING_OUT}/amorbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${AMOR_PACKAGING_DIR}/icons/${size}x${size}/amorbox.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${AMOR_APP_ID}.png)
endforeach()
# The licence and the third-party notices for the fonts, pictures and sound font.
set(AMOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/amorbox)
install(FILES ${AMOR_PACKAGING_DIR}/copyright ${CMAKE_SOURCE_DIR}/media/SOURCES.md
              ${AMOR_PACKAGING_OUT}/changelog.gz
        DESTINATION ${AMOR_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/media/licenses/ DESTINATION ${AMOR_DOC_DIR}/licenses)

# --- Debian package ---------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME amorbox)
set(CPACK_PACKAGE_VENDOR "The Amorbox developers")
set(CPACK_PACKAGE_CONTACT "The Amorbox developers <amorbox@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make a love-declaration show for the one you love")
set(CPACK_PACKAGE_DESCRIPTION
    "Amorbox lets you write four texts in Chinese (the confession, the words after\n\
the flowers, the words inside the heart and the closing words) and writes a\n\
show program, amor.exe, to send to the one you love: a several-minute\n\
full-screen presentation with music, falling petals, your words, flowers and a\n\
heart drawn dot by dot.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${AMOR_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; what it cannot see are the GStreamer plugins
# that Qt Multimedia loads at run time to play the generator's sounds (without
# plugins-base the player cannot even be made; WAVE needs plugins-good).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# `amorbox video` runs ffmpeg; everything else works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
# The Windows generator as a zip beside the package (build/amorbox-windows.zip).
if(AMOR_WINDOWS)
  set(CPACK_AMOR_BINARY_DIR ${CMAKE_BINARY_DIR})
  set(CPACK_AMOR_SOURCE_DIR ${CMAKE_SOURCE_DIR})
  set(CPACK_AMOR_WINDOWS_EXE ${CMAKE_BINARY_DIR}/bin/amorbox.exe)
  set(CPACK_PRE_BUILD_SCRIPTS ${AMOR_PACKAGING_DIR}/make-windows-zip.cmake)
endif()
include(CPack)

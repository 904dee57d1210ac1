# Packages of the Linux program, made with `cpack -G DEB` in a release build
# (tools/package): the stripped program, its manual page, and the licence and
# changelog where Debian keeps them.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

include(GNUInstallDirs)
# Debian reads the licence from copyright in its own format, and the upstream
# changelog compressed.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(packaging_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${packaging_changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
          changelog
  COMMAND gzip -9nf changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(inputagent_changelog ALL DEPENDS ${packaging_changelog})
install(FILES ${packaging_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME inputagent)
set(CPACK_PACKAGE_VENDOR "The inputagent developers")
set(CPACK_PACKAGE_CONTACT "The inputagent developers <inputagent@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "synthesise real input from JSON commands on standard input")
# The long description; CPack puts the summary above it and formats it as
# Debian's control file wants.
set(CPACK_PACKAGE_DESCRIPTION
    "inputagent is started as a child process by a controlling program. It \
reads one JSON command per line on standard input, carries it out as real \
input (pointer moves, clicks, drags, wheel scrolling, key combinations, held \
keys, exact Unicode typing) or answers a status query, and writes one JSON \
reply per line once the command is done.

One program for X11 (through XTest), for wlroots-based Wayland \
compositors (through the virtual keyboard and pointer protocols) and for \
KDE Plasma's KWin (through its fake input, granted by the desktop entry \
that the package installs), picked at start.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so that the install prefix is /usr itself: the
# desktop entry written at install time names /usr/bin/inputagent, the path
# KWin checks.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from what the program links (dpkg-shlibdeps: the C library alone in
# a build with INPUTAGENT_STATIC_DEPS, the default); libwayland-client is
# loaded only when WAYLAND_DISPLAY is set.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libwayland-client0)
set(CPACK_PRE_BUILD_SCRIPTS
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress-man-pages.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
include(CPack)

# The Debian package (cpack in a build folder of the `package` preset): installs under
# /usr, the game in /usr/games, its library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GAME_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sliding-tile puzzle (the fifteen) with a Russian interface")
# The extended description, wrapped as lintian wants it (no line longer than 80).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kletograd is the classic fifteen puzzle, generalised to fields of 3 to 10"
  "cells a side and to one, two or three free cells. F2 deals the tiles at"
  "random; a click on a tile next to a free cell slides it there."
  "The player signs in with a name at start-up, and the game keeps a log of"
  "its sessions in each player's data folder. Its interface is in Russian.")
set(CPACK_PACKAGE_CONTACT "The Kletograd team <team@kletograd.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's window system plugins, Qt's
# own Russian texts (the edits' context menus), and the font that stands in for the
# forms' font. Recommended: the sound back end, and Qt's native Wayland support (without
# it a Wayland desktop runs the game through XWayland).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base, qt6-wayland")

# What Debian asks of every package's documentation folder: the machine-readable copyright
# file and the Debian changelog, compressed; and lintian's one override (see the file).
# Only the package installs them (the component is left out of a plain `cmake --install`).
set(debian_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${GAME_NAME} \\(${debian_version}\\) ")
  message(FATAL_ERROR "resources/debian/changelog does not start with version ${debian_version}")
endif()
add_custom_command(OUTPUT changelog.Debian.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/resources/debian/changelog > changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright
              ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GAME_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${GAME_NAME}
        COMPONENT debian EXCLUDE_FROM_ALL)
# What a plain install puts in place, and then the package's own documentation.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/" "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# Packing works in any locale, the C locale too.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageLocale.cmake)
include(CPack)

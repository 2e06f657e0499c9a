# The Debian package (cpack -G DEB in the build folder): installs under /usr, its library
# dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GAME_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sliding-tile puzzle (the fifteen) with a Russian interface")
set(CPACK_PACKAGE_DESCRIPTION "Kletograd is the classic fifteen puzzle, generalised to fields of \
3 to 10 cells a side and to one, two or three free cells. The game keeps a log of its sessions \
in each player's data folder.")
set(CPACK_PACKAGE_CONTACT "The Kletograd team <team@kletograd.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's window system plugins, the
# sound back end, and the font that stands in for the forms' font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base")
include(CPack)

# Where an installed game puts its files (GNU install directories; the executable in
# games/, as the file system hierarchy places games: /usr/games for the package). The
# executable finds its read-only data relative to its own folder, so one build installs
# under any prefix.
include(GNUInstallDirs)
set(GAME_NAME kletograd)
set(GAME_INSTALL_BINDIR games CACHE STRING
    "Folder of the installed executable: under the prefix, or an absolute path")
set(GAME_DATADIR ${CMAKE_INSTALL_DATADIR}/${GAME_NAME})
if(IS_ABSOLUTE "${GAME_INSTALL_BINDIR}" OR IS_ABSOLUTE "${GAME_DATADIR}")
  set(GAME_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_DATADIR}/${GAME_NAME}")
else()
  file(RELATIVE_PATH GAME_DATA_FROM_BIN "/prefix/${GAME_INSTALL_BINDIR}" "/prefix/${GAME_DATADIR}")
endif()
# The modules that the game loads when it first needs them (the sound's), in a library
# folder of its own, found in the same way. One level deeper than lib/kletograd: for a
# shared object there, the Debian package would run ldconfig at every install and removal,
# which Debian leaves to its triggers and which a private module has no need of.
set(GAME_SOUND_MODULE ${GAME_NAME}-sound)
set(GAME_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/${GAME_NAME}/modules)
if(IS_ABSOLUTE "${GAME_INSTALL_BINDIR}" OR IS_ABSOLUTE "${GAME_MODULEDIR}")
  set(GAME_MODULES_FROM_BIN "${CMAKE_INSTALL_FULL_LIBDIR}/${GAME_NAME}/modules")
else()
  file(RELATIVE_PATH GAME_MODULES_FROM_BIN "/prefix/${GAME_INSTALL_BINDIR}"
       "/prefix/${GAME_MODULEDIR}")
endif()

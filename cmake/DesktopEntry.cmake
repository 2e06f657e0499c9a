# Run at install time: writes the desktop entry with the full path of the executable under
# the prefix that this install uses (cmake --install --prefix, or /usr for the package).
# Input: DESKTOP_IN, DESKTOP_OUT, BINDIR, GAME_NAME.
set(bindir "${BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(exe "${bindir}/${GAME_NAME}")
if(exe MATCHES "^[A-Za-z0-9/._+-]+$")
  set(GAME_EXEC "${exe}")
else()
  # Quoted as desktop entries require: a backslash before each of \ " ` $
  # inside the quotes, then every backslash doubled for the string value; % doubled.
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${exe}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(GAME_EXEC "\"${quoted}\"")
endif()
configure_file("${DESKTOP_IN}" "${DESKTOP_OUT}" @ONLY)

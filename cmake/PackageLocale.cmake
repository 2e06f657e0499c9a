# Read by cpack before it packs. CPack reads the names of the files it packs (the alert
# sounds have Cyrillic names) in the character set of its locale, and in the C locale, in
# which containers and many CI runners start (or in a locale that is not installed), it
# cannot read them. Unless the locale's character set is UTF-8, it packs in C.UTF-8, which
# every Debian has; the names are bytes either way.
execute_process(COMMAND locale charmap OUTPUT_VARIABLE charmap ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT charmap STREQUAL "UTF-8")
  set(ENV{LC_ALL} C.UTF-8)
endif()

#!/bin/sh
# Fails when one of the programs given loads a Qt library, directly or through another
# library: the log store's tests and its helper link no Qt.
# Usage: links_no_qt.sh PROGRAM...
set -u
bad=0
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "ldd cannot read $program"; exit 1; }
  qt=$(printf '%s\n' "$libraries" | grep -o 'libQt[^ ]*' | sort -u | tr '\n' ' ')
  if [ -n "$qt" ]; then
    echo "$program loads $qt"
    bad=1
  fi
done
[ $bad = 0 ] && echo "none of the $# programs loads Qt"
exit $bad

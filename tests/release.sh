#!/bin/sh
# scripts/release makes the same archive twice from the same commit, a second apart: every
# file of the commit and nothing else, under kletograd-<version>/, owned by root, with
# modes 0644 or 0755, gzip's header without a name or a time. Skipped (status 77) outside a
# git checkout, as in an unpacked release archive.
# Usage: release.sh <source folder>
set -eu
src=$1
if ! command -v git >/dev/null 2>&1; then
  echo "skipped: git is not installed, and the archive is made from a git checkout"
  exit 77
fi
if ! said=$(git -C "$src" rev-parse --show-toplevel 2>&1) ||
  [ "$(cd "$said" && pwd -P)" != "$(cd "$src" && pwd -P)" ]; then
  echo "skipped: $src is no git checkout of its own (an unpacked release archive?): $said"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir "$dir/first" "$dir/second"
sh "$src/scripts/release" "$dir/first" >/dev/null
sleep 1
sh "$src/scripts/release" "$dir/second" >/dev/null
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
name=kletograd-$version
archive=$dir/first/$name.tar.gz
[ -f "$archive" ] || fail "no $name.tar.gz: $(ls "$dir/first")"
cmp -s "$archive" "$dir/second/$name.tar.gz" || fail "two archives of one commit differ"

# gzip's header: no name (flag byte 3 without FNAME, 8) and no time (bytes 4 to 7).
header=$(od -A n -t u1 -N 8 "$archive" | tr -s ' ' | sed 's/^ //')
set -- $header
[ $(($4 & 8)) -eq 0 ] || fail "gzip's header holds a file name"
[ "$5 $6 $7 $8" = "0 0 0 0" ] || fail "gzip's header holds a time: $header"

# The files of the commit, each once, in the archive's folder.
git -C "$src" ls-tree -r -z --name-only HEAD | tr '\0' '\n' | sed "s|^|$name/|" | sort >"$dir/expected"
tar --quoting-style=literal -tzf "$archive" | grep -v '/$' | sort >"$dir/listed"
diff "$dir/expected" "$dir/listed" >"$dir/diff" || fail "the archive's files are not the commit's: $(cat "$dir/diff")"
tar -tvzf "$archive" >"$dir/long"
if grep -v -E '^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx) root/root ' "$dir/long" >"$dir/odd"; then
  fail "entries not root's or of other modes: $(head -5 "$dir/odd")"
fi
echo "scripts/release: $name.tar.gz, $(wc -l <"$dir/listed") files, the same bytes twice"

#!/bin/sh
# scripts/setup installs only what is missing, and needs root only for that: as root it
# runs apt-get, as a user through sudo, and as a user without sudo it says in one line
# what to run as root and ends with status 1. Here dpkg-query, id, sudo and apt-get are
# stand-ins on a PATH that holds nothing else (so no real sudo is found).
# Usage: setup.sh <scripts/setup>
set -eu
setup=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bin=$dir/bin
mkdir "$bin"
for tool in dirname env; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# dpkg-query -W -f '${db:Status-Status} ${Package}\n' NAME...: "installed NAME" for each
# NAME in $dir/installed, status 1 when some NAME is not there.
cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/sh
[ "$1 $2 $3" = '-W -f ${db:Status-Status} ${Package}\n' ] || exit 2
shift 3
status=0
for name in "$@"; do
  found=
  while IFS= read -r installed; do
    [ "$installed" != "$name" ] || found=1
  done <"$FAKE_DIR/installed"
  if [ -n "$found" ]; then echo "installed $name"; else status=1; fi
done
exit $status
FAKE
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$bin/id"
printf '#!/bin/sh\necho "sudo $*" >>"$FAKE_DIR/ran"\nexec "$@"\n' >"$dir/sudo"
printf '#!/bin/sh\necho "apt-get $*" >>"$FAKE_DIR/ran"\n' >"$bin/apt-get"
chmod +x "$bin/dpkg-query" "$bin/id" "$dir/sudo" "$bin/apt-get"
export FAKE_DIR="$dir"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# run UID SUDO(yes|no) EXPECTED_STATUS: runs scripts/setup play; sets out, err, ran
run() {
  rm -f "$dir/ran"
  : >"$dir/ran"
  rm -f "$bin/sudo"
  [ "$2" = no ] || ln -s "$dir/sudo" "$bin/sudo"
  status=0
  FAKE_UID=$1 PATH=$bin /bin/sh "$setup" play >"$dir/out" 2>"$dir/err" || status=$?
  out=$(cat "$dir/out")
  err=$(cat "$dir/err")
  ran=$(cat "$dir/ran")
  [ "$status" -eq "$3" ] || fail "uid $1, sudo $2: status $status, expected $3; it said: $out $err"
}

# Everything installed: nothing to do, and no root needed.
printf '%s\n' build-essential cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev \
  libqt6multimedia6 qt6-qpa-plugins qt6-translations-l10n libgl-dev libxkbcommon-dev \
  fonts-liberation2 gstreamer1.0-plugins-base >"$dir/installed"
run 1000 no 0
[ -z "$ran" ] || fail "it ran $ran with everything installed"

# Two packages missing.
grep -v -x -e cmake -e libgl-dev "$dir/installed" >"$dir/fewer"
mv "$dir/fewer" "$dir/installed"
expected_install="apt-get install -y --no-install-recommends cmake libgl-dev"

run 1000 no 1
[ -z "$ran" ] || fail "without sudo it ran $ran"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "without sudo it said more than one line: $err"
case $err in
  *"su -c \"sh '"*"/scripts/setup' play\""*) ;;
  *) fail "without sudo it did not say what to run as root: $err" ;;
esac

run 1000 yes 0
[ "$ran" = "sudo apt-get update
apt-get update
sudo env DEBIAN_FRONTEND=noninteractive $expected_install
$expected_install" ] || fail "with sudo it ran: $ran"

run 0 no 0
[ "$ran" = "apt-get update
$expected_install" ] || fail "as root it ran: $ran"

[ "$failures" -eq 0 ] || exit 1
echo "installs only what is missing; root directly, a user through sudo or told what to run"

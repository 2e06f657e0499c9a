#!/bin/bash
# Two games and two other programs append to one log at the same time, on each file system
# a log may live on: ext4, XFS and btrfs (on loop devices), tmpfs, overlays on ext4 and on
# XFS, and two FUSE file systems, which open the file underneath with each open's flags:
# bindfs, and sshfs over 127.0.0.1 (an SSH server of the test's own, with a key of its own). The other programs append as a shell's `>>` does: one writes 64 KB lines whose
# pages arrive slowly (each write takes long and is seen part by part), one writes short
# lines quickly; some of their lines end in a lone LF, which the games' appends mend.
# Before that, a few rounds make sure that a game's append meets another program's line
# half written (see held_rounds). Then every line of every writer must be in the log
# once, whole, in its writer's order, and the games' lines end in CR LF; a line that is
# torn, lost, duplicated or added fails.
#   filesystems.sh CHILD_GAMELOG CHILD_OUTSIDE_WRITER [SECONDS_PER_FILE_SYSTEM]
# Exit 77 (skipped) where it cannot run: it needs root, loop devices, the kernel's ext4,
# XFS, btrfs, overlay and FUSE, their mkfs tools, bindfs, sshfs and an SSH server
# (`sh scripts/setup test` installs them) and userfaultfd. Runs in a mount namespace of its own, so its mounts and loop devices go
# away with it however it ends.
set -u
child=$1
outside=$2
seconds=${3:-8}
held_rounds=5
page_delay_us=1000

# One line, the reason and what would make the test run: scripts/test shows that line.
skip() {
  echo "skipped: $*; it runs as root on a machine with loop devices, after sh scripts/setup test"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (mounts file systems on loop devices)"
[ -e /dev/loop-control ] || skip "no loop devices (/dev/loop-control)"
for tool in mkfs.ext4 mkfs.xfs mkfs.btrfs unshare losetup bindfs sshfs ssh-keygen /usr/sbin/sshd; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[ -e /dev/fuse ] || skip "no /dev/fuse"
for fs in ext4 xfs btrfs overlay tmpfs fuse; do
  grep -qw "$fs" /proc/filesystems || skip "the kernel has no $fs"
done

if [ -z "${FILESYSTEMS_TEST_NAMESPACE:-}" ]; then
  if ! refusal=$(unshare --mount --propagation private true 2>&1); then
    # In a chroot whose folder is no mount point, / has no mount to make private.
    awk '$5 == "/" { root = 1 } END { exit !root }' /proc/self/mountinfo ||
      skip "the mounts cannot be made private, as where / is no mount point (a chroot): bind-mount the chroot's folder onto itself before entering it"
    skip "cannot make a mount namespace (${refusal:-unshare failed}); a container needs CAP_SYS_ADMIN"
  fi
  shopt -s execfail
  # shellcheck disable=SC2093 # the line after it runs only when the exec fails
  FILESYSTEMS_TEST_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
  skip "cannot make a mount namespace"
fi

# The images lie in memory where there is room: the file systems are what is tested, not
# the disk under them, and syncs that are quick leave time for more appends.
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -gt 1048576 ]; then
  work=$(mktemp -d /dev/shm/filesystems-XXXXXX)
else
  work=$(mktemp -d /tmp/filesystems-XXXXXX)
fi
mounts=()
sshd_pid=
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null
  done
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Can the slow writer feed a write's pages (userfaultfd serving the kernel's faults)?
touch "$work/stopped"
"$outside" slow 0 "$work/stopped" 0 >>"$work/probe" 2>"$work/probe.err"
rc=$?
[ $rc = 77 ] && skip "$(sed 's/^skipped: //' "$work/probe.err")"
[ $rc = 0 ] || { echo "the slow writer does not start:"; cat "$work/probe.err"; exit 1; }

# A file system on a loop device (detached when unmounted), or tmpfs.
mount_fs() {  # mount_fs TYPE DIR
  local image=$work/$1.img
  mkdir -p "$2"
  if [ "$1" = tmpfs ]; then
    mount -t tmpfs -o size=1g tmpfs "$2" || return 1
  else
    truncate -s 512M "$image"
    case $1 in
      ext4) mkfs.ext4 -q -F "$image" ;;
      xfs) mkfs.xfs -q -f "$image" ;;
      btrfs) mkfs.btrfs -q -f "$image" >/dev/null ;;
    esac || return 1
    mount -o loop "$image" "$2" || return 1
  fi
  mounts+=("$2")
}

# An overlay whose layers lie on the file system at BASE; the log starts in the lower
# layer, so the first append copies it up.
mount_overlay() {  # mount_overlay BASE DIR
  mkdir -p "$1/lower" "$1/upper" "$1/ovwork" "$2"
  printf 'first line\r\n' >"$1/lower/log.txt"
  mount -t overlay overlay -o "lowerdir=$1/lower,upperdir=$1/upper,workdir=$1/ovwork" "$2" ||
    return 1
  mounts+=("$2")
}

# bindfs mirroring a folder on the file system at BASE.
mount_bindfs() {  # mount_bindfs BASE DIR
  mkdir -p "$1/mirrored" "$2"
  bindfs "$1/mirrored" "$2" || return 1
  mounts+=("$2")
}

# sshfs to a folder on the file system at BASE, through an SSH server on 127.0.0.1 that
# runs for this test alone, with host and client keys made for it.
mount_sshfs() {  # mount_sshfs BASE DIR
  local keys=$work/ssh port
  mkdir -p "$keys" "$1/remote" "$2" /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$keys/host" || return 1
  ssh-keygen -q -t ed25519 -N '' -f "$keys/client" || return 1
  cp "$keys/client.pub" "$keys/authorized_keys"
  port=$((20000 + RANDOM % 20000))
  cat >"$keys/sshd_config" <<END
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host
AuthorizedKeysFile $keys/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
PidFile none
Subsystem sftp internal-sftp
END
  /usr/sbin/sshd -D -e -f "$keys/sshd_config" 2>"$keys/sshd.log" &
  sshd_pid=$!
  poll_until 10 sshfs -o "port=$port,IdentityFile=$keys/client,BatchMode=yes" \
    -o StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR \
    "root@127.0.0.1:$1/remote" "$2" || { cat "$keys/sshd.log"; return 1; }
  mounts+=("$2")
}

# Polls a condition (a command) until it holds, SECONDS at most; whether it held.
poll_until() {  # poll_until SECONDS COMMAND...
  local limit=$1
  shift
  local deadline=$((${EPOCHREALTIME/./} + limit * 1000000))
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

# Whether the process is stopped (or gone).
stopped() {  # stopped PID
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$state" = T ]
}

# Whether the process waits in the kernel inside a call on a file (for the inode's lock,
# which the held write has), or is gone.
waits_on_file() {  # waits_on_file PID
  [ -d "/proc/$1" ] || return 0
  grep -Eq 'rwsem|_ilock|inode_lock|llseek|_read|_write|fuse' "/proc/$1/stack" 2>/dev/null
}

# Rounds in which a game appends while another program's 64 KB line is begun and held:
# the game is stopped once it holds the log's lock (step 1 of the log's steps), another
# program appends a line that ends in a lone LF (so that the append mends) and begins the
# long line; then the game goes on until it waits for the file (for a read or a write of
# its own) or is done, and only then the long line is finished. Whatever the game looks
# at after taking its lock sees that line half written. The game's results go to
# OUT/gameC, the held writer's count to OUT/held.
locked_step=1
held_rounds() {  # held_rounds LOG WIN OUT ROUNDS
  local log=$1 win=$2 out=$3 rounds=$4 r game rc
  mkdir -p "$out/hold"
  : >"$out/gameC"
  "$outside" held 3 "$out/hold" "$rounds" >>"$log" 2>"$out/held" &
  local writer=$!
  for ((r = 0; r < rounds; r++)); do
    "$child" crash "$win" "$locked_step" stop "gameC $r" >>"$out/gameC.said" &
    game=$!
    poll_until 10 stopped $game
    touch "$out/hold/start-$r"
    if ! poll_until 10 test -e "$out/hold/held-$r"; then
      echo "FAILED: the held line of round $r was never begun"
      kill $writer $game 2>/dev/null
      break
    fi
    kill -CONT $game 2>/dev/null
    poll_until 3 waits_on_file $game
    touch "$out/hold/go-$r"
    wait $game
    rc=$?
    # The stopping mode ends with 5 once its line is appended.
    [ $rc = 5 ] && rc=0
    echo "$r $rc" >>"$out/gameC"
  done
  wait $writer
}

failures=0
table=()
run_on() {  # run_on NAME DIR
  local name=$1 dir=$2
  local log=$dir/log.txt
  local out=$work/$name
  local win
  win=$log  # the helper takes the host path
  mkdir -p "$out"
  [ -e "$log" ] || printf 'first line\r\n' >"$log"
  local stop=$out/stop
  local started=$SECONDS
  held_rounds "$log" "$win" "$out" "$held_rounds"
  local rc_held=$?
  echo "== $name: held rounds done in $((SECONDS - started)) s"
  "$outside" slow 1 "$stop" "$page_delay_us" >>"$log" 2>"$out/slow" &
  local slow=$!
  "$outside" fast 2 "$stop" >>"$log" 2>"$out/fast" &
  local fast=$!
  "$child" play "$win" gameA "$stop" "$out/gameA" >"$out/gameA.said" &
  local game_a=$!
  "$child" play "$win" gameB "$stop" "$out/gameB" >"$out/gameB.said" &
  local game_b=$!
  sleep "$seconds"
  touch "$stop"
  local rc_slow rc_fast rc_a rc_b
  wait $slow
  rc_slow=$?
  wait $fast
  rc_fast=$?
  wait $game_a
  rc_a=$?
  wait $game_b
  rc_b=$?
  local n_slow n_fast n_held
  n_slow=$(awk '$1 == "lines" {print $2}' "$out/slow")
  n_fast=$(awk '$1 == "lines" {print $2}' "$out/fast")
  n_held=$(awk '$1 == "lines" {print $2}' "$out/held")
  echo "== $name: $((SECONDS - started)) s, $(stat -c %s "$log") bytes"
  if [ $rc_slow != 0 ] || [ $rc_fast != 0 ] || [ $rc_a != 0 ] || [ $rc_b != 0 ] ||
    [ $rc_held != 0 ] || [ -z "$n_slow" ] || [ -z "$n_fast" ] || [ -z "$n_held" ]; then
    echo "FAILED: a writer did not finish (slow $rc_slow, fast $rc_fast, held $rc_held," \
      "games $rc_a $rc_b)"
    cat "$out/slow" "$out/fast" "$out/held"
    failures=$((failures + 1))
    table+=("$(printf '%-14s writers failed' "$name")")
    return
  fi
  local report
  report=$("$outside" check "$log" "held:3:$n_held" "slow:1:$n_slow" "fast:2:$n_fast" \
    "game:gameC:$out/gameC" "game:gameA:$out/gameA" "game:gameB:$out/gameB")
  local rc=$?
  printf '%s\n' "$report" | grep -v '^RESULT'
  local result
  result=$(printf '%s\n' "$report" | sed -n 's/^RESULT //p')
  table+=("$(printf '%-14s %s' "$name" "${result:-no result}")")
  if [ $rc != 0 ]; then
    echo "FAILED: $name"
    failures=$((failures + 1))
  fi
  # Every append failure the games reported, with what they said.
  for game in gameA gameB gameC; do
    if grep -qv ' 0$' "$out/$game"; then
      echo "  $game reported failures: $(tr -d '\n' <"$out/$game.said" | head -c 300)"
    fi
  done
  if [ "$n_slow" -lt 4 ] || ! grep -q ' 0$' "$out/gameA" || ! grep -q ' 0$' "$out/gameB"; then
    echo "FAILED: $name: too little was written to show anything"
    failures=$((failures + 1))
  fi
}

mnt=$work/mnt
for fs in ext4 xfs btrfs tmpfs; do
  mount_fs "$fs" "$mnt/$fs" || { echo "FAILED: cannot mount $fs"; exit 1; }
done
for base in ext4 xfs; do
  mount_overlay "$mnt/$base/layers" "$mnt/overlay-$base" ||
    { echo "FAILED: cannot mount an overlay on $base"; exit 1; }
done
mount_bindfs "$mnt/ext4" "$mnt/bindfs" || { echo "FAILED: cannot mount bindfs"; exit 1; }
mount_sshfs "$mnt/ext4" "$mnt/sshfs" || { echo "FAILED: cannot mount sshfs"; exit 1; }

# FILESYSTEMS_TO_TEST (a list of the names below) narrows the run by hand.
for fs in ${FILESYSTEMS_TO_TEST:-ext4 xfs btrfs tmpfs overlay-ext4 overlay-xfs bindfs sshfs}; do
  run_on "$fs" "$mnt/$fs"
done

echo "== per file system"
printf '%s\n' "${table[@]}"
[ $failures = 0 ] || exit 1

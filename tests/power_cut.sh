#!/bin/bash
# Power cuts under the game log, on LazyFS: a file system that drops every write not yet
# synced when told to (what a power cut does on the weakest file system POSIX allows).
#   power_cut.sh POWER_CUT_TOOL CHILD_GAMELOG
# 1. Acknowledged appends survive a cut.
# 2. An append stopped at each of its steps (plain, and rewriting stray breaks under the
#    journal, and rolling a journal back), the power cut there: the next append recovers,
#    and the log holds the old lines (breaks mended), the stopped line whole or not at all,
#    and the next line.
# 4. Another program appends (and syncs) while a mend is stopped halfway, the power cut
#    there: the next append finishes the mend around the other program's lines, which are
#    all there, once.
# Exit 77 (skipped) where LazyFS cannot run: no /dev/fuse, not root, no tool.
set -u
tool=$1
child=$2
if [ ! -x "$tool" ]; then
  echo "skipped: needs the power-cut tool, LazyFS, at $tool (a folder beside the project, outside the repository); put it there, run sh scripts/setup test again (it then installs FUSE and the tool's libraries) and run the tests as root"
  exit 77
fi
if [ "$(id -u)" != 0 ] || [ ! -e /dev/fuse ]; then
  echo "skipped: needs root and /dev/fuse to mount LazyFS: run the tests as root, where /dev/fuse exists (a container needs it passed in)"
  exit 77
fi
work=$(mktemp -d /tmp/power-cut-XXXXXX)
mnt=$work/mnt
cleanup() {
  "$tool" umount "$mnt" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$mnt"
# LazyFS has once failed to come up in time on a loaded machine: a start is tried three
# times, and what it said each time is shown.
mounted=
for attempt in 1 2 3; do
  if "$tool" mount "$work/root" "$mnt"; then
    mounted=1
    break
  fi
  echo "LazyFS did not mount (attempt $attempt); it said:"
  tail -n 5 "$mnt.lazyfs/out" 2>/dev/null
  "$tool" umount "$mnt" >/dev/null 2>&1
done
if [ -z "$mounted" ]; then
  echo "skipped: LazyFS did not mount"
  exit 77
fi

log=$mnt/log.txt
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Seed logs, written and synced before each round; "mended" is what the seed reads as once
# its breaks are CR LF. The seed's body is over a megabyte, so halfway steps fall between
# two chunks of the log code.
body=$work/body
for i in $(seq 40000); do printf 'seed line number %d\r\n' "$i"; done >"$body"
seed() {  # seed clean|stray
  if [ "$1" = stray ]; then printf 'first line\r\nstray\nbreak\r\n'; else printf 'first line\r\n'; fi >"$log"
  cat "$body" >>"$log"
  sync "$log"
  sync -f "$log"
}
mended() {  # mended clean|stray
  if [ "$1" = stray ]; then printf 'first line\r\nstray\r\nbreak\r\n'; else printf 'first line\r\n'; fi
  cat "$body"
}

# Starts `child crash` stopped at a step; waits until it stops or ends. Sets pid.
start_stopped() {  # start_stopped STEP [LINE]
  "$child" crash "$log" "$1" stop ${2:+"$2"} >/dev/null &
  pid=$!
  for _ in $(seq 600); do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || break
    { [ "$state" = T ] || [ "$state" = Z ]; } && break
    sleep 0.05
  done
}
end_child() {
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cut() { "$tool" cut "$mnt" || fail "the cut was not confirmed"; }

# The log after recovery must be the mended seed, then the stopped line or not, then the
# next line.
check() {  # check KIND ROUND [NOTE]
  mended "$1" >"$work/without"
  printf 'next 0\r\n' >>"$work/without"
  { mended "$1"; printf 'stopped line\r\nnext 0\r\n'; } >"$work/with"
  if cmp -s "$log" "$work/with"; then
    echo "$2: the old lines$3, the stopped line, the next line"
  elif cmp -s "$log" "$work/without"; then
    echo "$2: the old lines$3, the next line (the stopped line was lost with the cut)"
  else
    fail "$2: the log is not the old lines plus at most the stopped line and the next one"
    cmp "$log" "$work/without" | head -1
  fi
  [ -e "$log-journal" ] && fail "$2: a journal was left behind"
}
next_append() {  # the recovering append
  printf g | "$child" append "$log" next 1 >/dev/null || fail "$1: the next append failed"
}

# 1. Acknowledged appends.
seed clean
acks=$(printf g | "$child" append "$log" ack 10)
cut
lines=$(grep -c $'^ack [0-9]*\r$' "$log")
[ "${#acks}" = 10 ] && [ "$lines" = 10 ] || fail "acknowledged appends: $lines of ${#acks} lines survived"
echo "acknowledged appends: $lines of ${#acks} lines survived the cut"

# 2. Every step, for a clean log and for one with a stray break.
for kind in clean stray; do
  for step in $(seq 1 12) 14; do
    round="$kind log, step $step"
    seed "$kind"
    start_stopped "$step" "stopped line"
    cut
    end_child
    next_append "$round"
    check "$kind" "$round" "$([ "$kind" = stray ] && echo ' (breaks mended)')"
  done
done

# 3. A rollback stopped halfway, the power cut there, then recovered.
seed stray
start_stopped 8 "stopped line"  # the rewrite half done: a journal is left
cut
end_child
start_stopped 13  # the recovery at start-up, stopped halfway through the rollback
cut
end_child
next_append "rollback"
check stray "rollback" " (breaks mended)"

# 4. Another program's lines behind a stopped mend's room.
seed stray
start_stopped 8 "stopped line"  # the rewrite half done, its room appended
for i in 1 2 3; do printf 'outside %d\r\n' "$i" >>"$log"; done
sync "$log"
cut
end_child
next_append "outside writer"
{
  mended stray
  printf 'stopped line\r\noutside 1\r\noutside 2\r\noutside 3\r\nnext 0\r\n'
} >"$work/expected"
if cmp -s "$log" "$work/expected"; then
  echo "outside writer: the old lines (breaks mended), the stopped line, the other program's three lines, the next line"
else
  fail "outside writer: the log is not the mended lines, the stopped line, the other program's lines and the next line"
fi
[ -e "$log-journal" ] && fail "outside writer: a journal was left behind"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every acknowledged line survived every power cut"

#!/usr/bin/env bash
# The nightly back-up as its service runs it, against d700sim on a pseudo-terminal, with the
# date of each night given: three nights kept, a fourth complete night removes the oldest, a
# night that fails (the line is gone) removes nothing and keeps what it got as
# YYYY-MM-DD.incomplete, and the same night done again replaces that; with two lines, each has
# its folder, named after the line as d700bk-cli names its files. Folders the script did not make
# stay, also when named like a night; wrong settings (a target below /tmp among them) stop it
# before it touches anything. A processor that went away keeps its last backup through every
# later night; a full disk ends the night at the first file that does not fit, before the next
# processor is downloaded; a line whose replies take 200 ms is found with D700BK_BACKUP_WAIT.
# The journal has no progress lines.
#
#   dist/check_nightly_backup.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# Not below /tmp: the script refuses a target there.
scratch=$(mktemp -d -p "$build")
sim=""
sim2=""
cleanup() {
  for pid in $sim $sim2; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# d700bk-cli of this build on the PATH, and a `date` that answers the night the test is at.
mkdir -p "$scratch/bin" "$scratch/config" "$scratch/target"
ln -s "$build/d700bk-cli" "$scratch/bin/d700bk-cli"
cat >"$scratch/bin/date" <<'DATE'
#!/bin/sh
echo "$NIGHT"
DATE
chmod +x "$scratch/bin/date"
# Exchanges at line speed, so that a night takes about a second.
printf '[EXCHANGE]\nFast=1\n' >"$scratch/config/d700bk.INI"

# start_simulator [OPTIONS...]: d700sim with those options (after the fixed ones, which they
# override), --empty without any.
start_simulator() {
  local contents=("$@")
  [ $# -gt 0 ] || contents=(--empty)
  rm -f "$scratch/sim.ready"
  mkfifo "$scratch/sim.ready"
  "$build/d700sim" --baud 2000000 --latency 0 --link "$scratch/line" \
    --log "$scratch/frames.log" "${contents[@]}" >"$scratch/sim.ready" &
  sim=$!
  # Its first line says that the terminal is there and linked; the rest goes nowhere.
  local line=""
  read -r -t 20 line <"$scratch/sim.ready" || true
  [[ "$line" == *"linked as $scratch/line"* ]] || fail "d700sim did not start: $line"
  cat "$scratch/sim.ready" >/dev/null &
}
stop_simulator() {
  kill "$sim"
  wait "$sim" || true
  sim=""
}

target=$scratch/target
# run_night YYYY-MM-DD [NAME=value ...]: the night with the settings, changed by those given.
run_night() {
  NIGHT=$1 PATH="$scratch/bin:$PATH" XDG_CONFIG_HOME="$scratch/config" \
    D700BK_BACKUP_PORTS="$scratch/line" D700BK_BACKUP_IDS=1 D700BK_BACKUP_DIR="$target" \
    D700BK_BACKUP_KEEP=3 env "${@:2}" "$here/d700bk-nightly-backup" 2>>"$scratch/nights.log"
}
# What the target folder holds, one name a line, hidden names included.
holds() { (cd "$target" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '); }
expect_holds() {
  local now
  now=$(holds)
  [ "$now" = "$1" ] || { cat "$scratch/nights.log" >&2; fail "$2: the target holds '$now', not '$1'"; }
}

# Not the script's: a dated folder someone else made, another folder, a file named like a night.
mkdir "$target/2025-12-31" "$target/photos"
touch "$target/2025-12-30"
others=".d700bk-nightly.lock 2025-12-30 2025-12-31 "
page=" index.html"

start_simulator
for night in 2026-01-01 2026-01-02 2026-01-03; do
  run_night "$night" || fail "night $night ended with $?"
done
expect_holds "${others}2026-01-01 2026-01-02 2026-01-03${page} photos " "three nights"
[ "$(head -n 1 "$target/2026-01-03/line/ID-01.kxb")" = KXR-D700BUVER1.00 ] || fail "no backup file in the night"
[ "$(stat -c %a "$target/2026-01-03")" = 750 ] || fail "the night is not 0750"
grep -q "line ID 01: $target/2026-01-03/line/ID-01.kxb\$" "$scratch/nights.log" ||
  fail "the journal does not name the night's file"
! grep -q '\.night-' "$scratch/nights.log" || fail "the journal names the work folder"
! grep -qE 'Scanning|Backing up|found ID' "$scratch/nights.log" || fail "the journal has progress lines"

run_night 2026-01-04 || fail "night 2026-01-04 ended with $?"
expect_holds "${others}2026-01-02 2026-01-03 2026-01-04${page} photos " "the fourth night"

# The line is gone: d700bk-cli's status, and nothing removed.
stop_simulator
status=0
run_night 2026-01-05 || status=$?
[ "$status" = 1 ] || fail "a night without the line ended with $status, not 1"
expect_holds "${others}2026-01-02 2026-01-03 2026-01-04 2026-01-05.incomplete${page} photos " "a failed night"

start_simulator
run_night 2026-01-05 || fail "night 2026-01-05 again ended with $?"
expect_holds "${others}2026-01-03 2026-01-04 2026-01-05${page} photos " "the failed night done again"

# Two lines, one of them gone: each into its own folder, the night incomplete with what the
# first one gave, nothing removed.
status=0
run_night 2026-01-06 "D700BK_BACKUP_PORTS=$scratch/line $scratch/gone" || status=$?
[ "$status" = 1 ] || fail "a night with a line gone ended with $status, not 1"
expect_holds "${others}2026-01-03 2026-01-04 2026-01-05 2026-01-06.incomplete${page} photos " "two lines"
[ -f "$target/2026-01-06.incomplete/line/ID-01.kxb" ] || fail "the first line's file is not kept"
[ -d "$target/2026-01-06.incomplete/gone" ] || fail "the second line has no folder"

# Wrong settings: status 2 and nothing touched.
before=$(holds)
tmp_target=$(mktemp -d)
trap 'rm -rf "$tmp_target"; cleanup' EXIT
for setting in D700BK_BACKUP_DIR="$tmp_target" D700BK_BACKUP_DIR=/var/tmp D700BK_BACKUP_WAIT=soon \
  D700BK_BACKUP_WAIT=9 D700BK_BACKUP_WAIT=10001 D700BK_REPORT=maybe D700BK_METRICS_FILE=d700.prom \
  D700BK_BACKUP_KEEP=0 D700BK_BACKUP_KEEP=three D700BK_BACKUP_DIR=target D700BK_BACKUP_DIR="$scratch/none" \
  D700BK_BACKUP_PORTS= D700BK_BACKUP_PORTS=--help \
  "D700BK_BACKUP_IDS=1;touch $target/x"; do
  status=0
  run_night 2026-01-07 "$setting" || status=$?
  [ "$status" = 2 ] || fail "$setting: status $status, not 2"
  [ "$(holds)" = "$before" ] || fail "$setting changed the target folder"
done

# ID 02 goes away: the night it is missed is incomplete; once it is no longer asked for, the
# nights complete again, and the night that holds its last backup outlives every later one.
target=$scratch/went-away
mkdir "$target"
stop_simulator
start_simulator --empty --ids 1,2
run_night 2026-02-01 D700BK_BACKUP_IDS=1-2 D700BK_BACKUP_KEEP=2 || fail "night 2026-02-01 ended with $?"
stop_simulator
start_simulator --empty --id 1
status=0
run_night 2026-02-02 D700BK_BACKUP_IDS=1-2 D700BK_BACKUP_KEEP=2 || status=$?
[ "$status" = 1 ] || fail "a night without ID 02 ended with $status, not 1"
for night in 2026-02-03 2026-02-04 2026-02-05 2026-02-06; do
  run_night "$night" D700BK_BACKUP_KEEP=2 || fail "night $night ended with $?"
  [ -f "$target/2026-02-01/line/ID-02.kxb" ] || fail "the last backup of ID 02 was removed on $night"
done
expect_holds ".d700bk-nightly.lock 2026-02-01 2026-02-05 2026-02-06 index.html " "the nights after ID 02 went"
grep -q "2026-02-01 stays: it holds the last backup of line ID 02" "$scratch/nights.log" ||
  fail "the journal does not say why 2026-02-01 stays"

# Two lines at once, one of them a link whose name has a '+' and a ':', which d700bk-cli writes
# as '_' in its files' names: each processor in the folder named so, nothing beside them.
target=$scratch/two-lines
mkdir "$target"
mkfifo "$scratch/sim2.ready"
"$build/d700sim" --empty --id 3 --baud 2000000 --latency 0 --link "$scratch/rack+b:2" \
  --log "$scratch/frames2.log" >"$scratch/sim2.ready" &
sim2=$!
said=""
read -r -t 20 said <"$scratch/sim2.ready" || true
[[ "$said" == *"linked as $scratch/rack+b:2"* ]] || fail "the second d700sim did not start: $said"
cat "$scratch/sim2.ready" >/dev/null &
run_night 2026-02-10 "D700BK_BACKUP_PORTS=$scratch/line $scratch/rack+b:2" D700BK_BACKUP_IDS=1,3 ||
  fail "a night of two lines ended with $?"
[ "$(cd "$target/2026-02-10" && find . -name '*.kxb' | sort | tr '\n' ' ')" = "./line/ID-01.kxb ./rack_b_2/ID-03.kxb " ] ||
  fail "the two lines' files are $(cd "$target/2026-02-10" && find . -name '*.kxb')"
kill "$sim2"
wait "$sim2" || true
sim2=""

# A far line, whose replies take 200 ms: found with D700BK_BACKUP_WAIT, not with the default wait.
target=$scratch/far
mkdir "$target"
stop_simulator
start_simulator --empty --latency 200
status=0
run_night 2026-03-01 || status=$?
[ "$status" = 1 ] || fail "a far line with the default wait ended with $status, not 1"
run_night 2026-03-01 D700BK_BACKUP_WAIT=600 || fail "a far line with D700BK_BACKUP_WAIT ended with $?"
[ -f "$target/2026-03-01/line/ID-01.kxb" ] || fail "the far line's processor is not backed up"

# A full disk (a small file system of its own, filled up): the first back-up fails with "No space
# left on device" and the other two processors are not downloaded at all.
namespace=(unshare -m)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -rm)
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "the full disk is not checked: no mount namespace here" >&2
else
  target=$scratch/full
  mkdir "$target"
  stop_simulator
  start_simulator --empty --ids 1,2,3
  : >"$scratch/frames.log"
  status=0
  # shellcheck disable=SC2016 # expanded by the inner shell
  NIGHT=2026-04-01 PATH="$scratch/bin:$PATH" XDG_CONFIG_HOME="$scratch/config" \
    D700BK_BACKUP_PORTS="$scratch/line" D700BK_BACKUP_IDS=1-3 D700BK_BACKUP_DIR="$target" \
    D700BK_BACKUP_KEEP=3 "${namespace[@]}" bash -c '
      mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
      head -c 1M /dev/zero >"$1/filler" 2>/dev/null || true
      exec "$2"' full "$target" "$here/d700bk-nightly-backup" 2>>"$scratch/nights.log" || status=$?
  [ "$status" != 99 ] || fail "no file system could be mounted for the full disk"
  [ "$status" != 0 ] || fail "a night on a full disk ended with 0"
  grep -q "No space left on device" "$scratch/nights.log" || fail "the journal does not say the disk is full"
  grep -q "the disk is full: no further processor is backed up" "$scratch/nights.log" ||
    fail "the night did not stop at the full disk"
  ! grep -qE '< \(0[23]I' "$scratch/frames.log" || fail "processors were downloaded onto a full disk"
  grep -q '< (01I' "$scratch/frames.log" || fail "the first processor was not downloaded"
fi
echo "nightly back-up checked"

#!/usr/bin/env bash
# Builds the tool and opens it. By default a simulated processor (d700sim) is started on a
# pseudo-terminal and COM 1 points at it; --port PATH uses a real serial device for COM 1 instead.
#
#   ./run.sh                      tool against the simulated processor (ID 01 on COM 1)
#   ./run.sh --port /dev/ttyUSB0  tool against a real processor on that device
#   ./run.sh --sim "--id 7 --full"  extra options for d700sim (see build/d700sim --help)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

port=""
sim_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --port=*) port="${1#--port=}"; shift ;;
    --sim) sim_args="$2"; shift 2 ;;
    --sim=*) sim_args="${1#--sim=}"; shift ;;
    -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
done

d700_install_packages "${D700_RUN_PACKAGES[@]}"
build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" d700bk d700sim

if [ -n "$port" ]; then
  export D700BK_COM1="$port"
  exec "$build/d700bk"
fi

rundir="${XDG_RUNTIME_DIR:-/tmp}/d700bk-$(id -u)"
mkdir -p "$rundir"
link="$rundir/com1"
log="$rundir/d700sim.log"
# shellcheck disable=SC2086
"$build/d700sim" --link "$link" $sim_args 2>"$log" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "$link" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "d700sim did not start; its log:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
echo "Simulated processor on $link (frame log: $log). In the tool: Connect, COM 1, ID 01, OK."
export D700BK_COM1="$link"
"$build/d700bk"

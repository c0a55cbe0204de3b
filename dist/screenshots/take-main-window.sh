#!/usr/bin/env bash
# Takes main-window.png, the screenshot of the AppStream metadata, from the real window on an X
# server of its own (Xvfb) with real X events: d700bk opens a backup file named on its command
# line, connects to d700sim as COM 1 (Space on the focused Connect, Enter on OK in the Connect
# dialog) and is photographed once the processor's list is in; Alt+F4 and Enter end it.
#
#   dist/screenshots/take-main-window.sh BUILD_DIR [OUT.png]   (needs xvfb, xdotool, imagemagick)
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "${2:-$(dirname "$0")/main-window.png}")
scratch=$(mktemp -d /tmp/racks.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The backup file: the simulator's demo programs, saved through d700bk-cli.
mkdir -p "$scratch/config" "$scratch/Studio B"
printf '[EXCHANGE]\nFast=1\n' >"$scratch/config/d700bk.INI"
"$build/d700sim" --baud 2000000 --link "$scratch/com1" --log /dev/null >"$scratch/sim.out" &
until grep -q linked "$scratch/sim.out"; do sleep 0.1; done
export XDG_CONFIG_HOME="$scratch/config" D700BK_COM1="$scratch/com1"
"$build/d700bk-cli" backup "$scratch/Studio B/rack-2.kxb" --port 1 --id 1 2>/dev/null

cat >"$scratch/session.sh" <<'SESSION'
set -euo pipefail
"$1/d700bk" "$2/Studio B/rack-2.kxb" &
main=$(timeout 20 xdotool search --sync --name '^KXR-D700 Data Back Up Tool$' | head -n 1)
xdotool windowfocus --sync "$main" key space
connect=$(timeout 20 xdotool search --sync --name '^Connect$' | head -n 1)
xdotool windowfocus --sync "$connect" key Return
sleep 3  # the list read of the 51 slots
import -window "$main" "$3"
xdotool windowfocus --sync "$main" key alt+F4
disconnect=$(timeout 20 xdotool search --sync --name '^Disconnect$' | head -n 1)
xdotool windowfocus --sync "$disconnect" key Return
wait
SESSION
xvfb-run -a -s "-screen 0 1024x768x24" bash "$scratch/session.sh" "$build" "$scratch" "$out"
echo "$out"

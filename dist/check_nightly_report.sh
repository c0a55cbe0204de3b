#!/usr/bin/env bash
# Three nights of the nightly back-up as its service runs it, against d700sim with two processors
# on one line, and the report it writes after each: between the first and the second night a
# program of ID 01 is renamed to a name that holds <, & and " (and a Latin-1 letter); on the
# third night ID 02 does not answer, which makes that night incomplete although every processor
# asked for (all IDs) that answered was backed up. The page is then read as a browser reads it
# (headless Chromium's DOM) and looked at (a screenshot, left in BUILD_DIR/nightly-report.png),
# with the network log showing that it fetched nothing; promtool checks the metrics.
#
#   dist/check_nightly_report.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# Not below /tmp: the script refuses a target there.
scratch=$(mktemp -d -p "$build")
sim=""
cleanup() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  [ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ ! -f "$scratch/nights.log" ] || cat "$scratch/nights.log" >&2
  exit 1
}

mkdir -p "$scratch/bin" "$scratch/config" "$scratch/target" "$scratch/metrics" "$scratch/home"
ln -s "$build/d700bk-cli" "$scratch/bin/d700bk-cli"
cat >"$scratch/bin/date" <<'DATE'
#!/bin/sh
echo "$NIGHT"
DATE
chmod +x "$scratch/bin/date"
printf '[EXCHANGE]\nFast=1\n' >"$scratch/config/d700bk.INI"

start_simulator() {
  rm -f "$scratch/sim.ready"
  mkfifo "$scratch/sim.ready"
  "$build/d700sim" "$@" --baud 2000000 --latency 0 --link "$scratch/rack-a" \
    --log "$scratch/frames.log" >"$scratch/sim.ready" &
  sim=$!
  local line=""
  read -r -t 20 line <"$scratch/sim.ready" || true
  [[ "$line" == *"linked as $scratch/rack-a"* ]] || fail "d700sim did not start: $line"
  cat "$scratch/sim.ready" >/dev/null &
}
stop_simulator() {
  kill "$sim"
  wait "$sim" || true
  sim=""
}

target=$scratch/target
metrics=$scratch/metrics/d700bk.prom
# Every ID is asked for, with a short wait: the simulator answers at once.
run_night() {
  NIGHT=$1 PATH="$scratch/bin:$PATH" XDG_CONFIG_HOME="$scratch/config" \
    D700BK_BACKUP_PORTS="$scratch/rack-a" D700BK_BACKUP_IDS='' D700BK_BACKUP_WAIT=20 \
    D700BK_BACKUP_DIR="$target" D700BK_BACKUP_KEEP=5 D700BK_METRICS_FILE="$metrics" \
    "$here/d700bk-nightly-backup" 2>>"$scratch/nights.log"
}

start_simulator --ids 1,2
run_night 2026-03-01 || fail "the first night ended with $?"
first=$target/2026-03-01/rack-a/ID-01.kxb
{ [ -f "$first" ] && [ -f "$target/2026-03-01/rack-a/ID-02.kxb" ]; } || fail "the first night lacks a processor"
stop_simulator

# Program 07 of ID 01 renamed; everything else as it was.
name=$'Caf\xe9 <&"B">'
python3 - "$first" "$scratch/renamed.kxb" "$name" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\n')
name = sys.argv[3].encode('utf-8', 'surrogateescape').ljust(21)
for i, line in enumerate(lines):
    if line[:2] == b'07':
        lines[i] = line[:20] + name + line[41:]
        break
else:
    sys.exit('no program 07 in the backup')
open(sys.argv[2], 'wb').write(b'\n'.join(lines))
PY
start_simulator --ids 1,2 --seed "$scratch/renamed.kxb"
run_night 2026-03-02 || fail "the second night ended with $?"
stop_simulator

start_simulator --id 1 --seed "$scratch/renamed.kxb"
status=0
run_night 2026-03-03 || status=$?
[ "$status" = 1 ] || fail "a night without ID 02 ended with $status, not 1"
[ -d "$target/2026-03-03.incomplete" ] || fail "the night without ID 02 is not incomplete"
grep -q "rack-a ID 02 did not answer: no backup tonight (the last one is of 2026-03-02)" \
  "$scratch/nights.log" || fail "the journal does not say that ID 02 did not answer"
stop_simulator

page=$target/index.html
[ -f "$page" ] || fail "no report page"

# The page as Chromium reads it, with its network log: the one file, nothing else.
chrome=(chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$scratch/chrome")
HOME=$scratch/home "${chrome[@]}" --log-net-log="$scratch/net.json" --dump-dom "file://$page" \
  >"$scratch/dom.html" 2>"$scratch/chrome.log" || { cat "$scratch/chrome.log" >&2; fail "chromium --dump-dom"; }
HOME=$scratch/home "${chrome[@]}" --window-size=1200,1800 --screenshot="$build/nightly-report.png" \
  "file://$page" >/dev/null 2>>"$scratch/chrome.log" || fail "chromium --screenshot"
[ -s "$build/nightly-report.png" ] || fail "no screenshot"

python3 - "$scratch/dom.html" "$scratch/net.json" "$name" <<'PY' || fail "the page as Chromium shows it"
import html.parser, json, sys
dom, net, name = sys.argv[1], sys.argv[2], sys.argv[3]
name = name.encode('utf-8', 'surrogateescape').decode('latin-1')

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags, self.ids, self.cells, self.sections = [], set(), [], {}
        self.section, self.cell, self.row = None, None, None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if 'id' in a: self.ids.add(a['id'])
        if tag == 'section': self.section = a.get('id'); self.sections[self.section] = []
        if tag == 'tr': self.row = []
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.row is not None:
            self.row.append(self.cell); self.cell = None
        if tag == 'tr' and self.row is not None:
            (self.sections[self.section] if self.section else self.cells).append(self.row)
            self.row = None
        if tag == 'section': self.section = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data

p = Page()
p.feed(open(dom, encoding='utf-8').read())
problems = []
for wanted in ('p-rack-a-01', 'p-rack-a-02'):
    if wanted not in p.ids: problems.append('no section ' + wanted)
# The rename, with the name as text: no element came out of it.
renames = [r for r in p.sections.get('p-rack-a-01', [])
           if len(r) == 5 and r[0] == '2026-03-02' and r[1] == '07']
if not renames or renames[0][3] != name or 'name' not in renames[0][4]:
    problems.append('no rename of program 07 on 2026-03-02: %r' % renames)
if any(t in ('script', 'b', 'img', 'iframe', 'object') for t, _ in p.tags):
    problems.append('elements that the page should not have')
summary = {r[1]: r for r in p.cells if len(r) == 6 and r[0] == 'rack-a'}
if summary.get('02', [''] * 6)[5] != 'MISSING' or summary.get('01', [''] * 6)[5] != 'backed up':
    problems.append('the summary does not show ID 02 missing: %r' % summary)
if summary.get('02', [''] * 6)[2] != '2026-03-02':
    problems.append('the last complete back-up of ID 02 is not of 2026-03-02')
failed = [r for r in p.cells if len(r) == 2 and r[0] == '2026-03-03']
if not failed or 'rack-a ID 02 did not answer' not in failed[0][1]:
    problems.append('the failed night is not shown with its reason: %r' % failed)
# What the page asks for: nothing that is not inline.
for tag, a in p.tags:
    for attr in ('src', 'href'):
        v = a.get(attr)
        if v is not None and not v.startswith('#') and v != 'data:,':
            problems.append('%s %s=%s' % (tag, attr, v))
# Every request the page made: the browser's own (its clock, its updates) have no origin.
log = json.load(open(net))
start = log['constants']['logEventTypes']['URL_REQUEST_START_JOB']
fetched = sorted({e['params']['url'] for e in log.get('events', [])
                  if e.get('type') == start and isinstance(e.get('params'), dict)
                  and 'url' in e['params'] and e['params'].get('initiator') != 'not an origin'})
if fetched: problems.append('the page fetched ' + ', '.join(fetched))
if problems:
    print('\n'.join(problems), file=sys.stderr)
    sys.exit(1)
PY

# The metrics: valid for promtool, and each processor's last complete back-up in them.
promtool check metrics <"$metrics" >"$scratch/promtool.log" 2>&1 ||
  { cat "$scratch/promtool.log" "$metrics" >&2; fail "promtool check metrics refuses the metrics"; }
for id in 01 02; do
  backups=("$target"/*/rack-a/"ID-$id.kxb")
  written=$(stat -c %Y "${backups[-1]}")
  grep -qx "d700bk_backup_last_complete_timestamp_seconds{line=\"rack-a\",id=\"$id\"} $written" \
    "$metrics" || { cat "$metrics" >&2; fail "the metrics lack the last back-up of ID $id"; }
done
grep -qx 'd700bk_backup_last_night_success{line="rack-a",id="02"} 0' "$metrics" ||
  fail "the metrics do not say that ID 02 failed last night"
grep -qx 'd700bk_backup_last_night_success{line="rack-a",id="01"} 1' "$metrics" ||
  fail "the metrics do not say that ID 01 was backed up last night"
grep -qx 'd700bk_nightly_last_night_complete 0' "$metrics" || fail "the metrics call the last night complete"
echo "nightly report checked"

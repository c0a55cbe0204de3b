#!/usr/bin/env bash
# Runs the fuzz targets of a build configured with -DD700BK_FUZZ=ON (clang++): first every file of
# the seed corpus once (a regression run), then a run bounded in time.
#   fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2

target="$build/fuzz/fuzz_backup_reader"
corpus="$build/fuzz/corpus/backup"
[[ -x "$target" ]] || { echo "$target not built (configure with -DD700BK_FUZZ=ON)" >&2; exit 1; }
[[ -d "$corpus" ]] || { echo "$corpus missing (build target fuzz_backup_corpus)" >&2; exit 1; }

# New inputs go to a work folder, so that the seeds stay what the writer made.
work="$build/fuzz/work/backup"
mkdir -p "$work"

echo "== fuzz_backup_reader: corpus"
"$target" -runs=0 "$corpus"
echo "== fuzz_backup_reader: ${seconds}s"
# A few records: a header, three program lines and the trailer.
"$target" -max_total_time="$seconds" -max_len=4200 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz/" "$work" "$corpus"

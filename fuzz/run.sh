#!/usr/bin/env bash
# Runs the fuzz targets of a build configured with -DD700BK_FUZZ=ON (clang++): for each, first
# every file of its seed corpus and of the kept regression seeds (fuzz/regressions/NAME) once,
# then a run bounded in time.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]    (default: every target)
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(backup_reader line network program_file settings options)

# Inputs no larger than the seeds need: a backup of a few records, a recorded session, a stream.
declare -A max_len=([backup_reader]=4200 [line]=40000 [network]=4096 [program_file]=4200
                    [settings]=8192 [options]=1024)
declare -A corpus_of=([backup_reader]=backup)

for name in "${targets[@]}"; do
  target="$build/fuzz/fuzz_$name"
  corpus="$build/fuzz/corpus/${corpus_of[$name]:-$name}"
  [[ -x "$target" ]] || { echo "$target not built (configure with -DD700BK_FUZZ=ON)" >&2; exit 1; }
  [[ -d "$corpus" ]] || { echo "$corpus missing (build target fuzz_corpus)" >&2; exit 1; }
  corpora=("$corpus")
  [[ -d "$here/regressions/$name" ]] && corpora+=("$here/regressions/$name")
  options=(-max_len="${max_len[$name]}" -timeout=10 -rss_limit_mb=2048)
  [[ -f "$build/fuzz/$name.dict" ]] && options+=(-dict="$build/fuzz/$name.dict")
  # New inputs go to a work folder, so that the seeds stay what the writers made.
  work="$build/fuzz/work/$name"
  mkdir -p "$work"

  echo "== fuzz_$name: corpus"
  "$target" -runs=0 "${options[@]}" -artifact_prefix="$build/fuzz/$name-" "${corpora[@]}"
  echo "== fuzz_$name: ${seconds}s"
  "$target" -max_total_time="$seconds" -seed=1 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$build/fuzz/$name-" "$work" "${corpora[@]}"
done

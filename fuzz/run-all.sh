#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time, starting from its kept seeds in
# fuzz/corpus/<target>/: run-all.sh BUILD_FUZZ_DIR SECONDS
# New inputs go to a temporary folder; the seeds are only read.
set -euo pipefail
dir=$1
seconds=${2:-15}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
shopt -s nullglob
targets=("$dir"/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi
passed=0
failed=0
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus=$(mktemp -d)
  kept=()
  [ -d "$seeds/${name#fuzz_}" ] && kept=("$seeds/${name#fuzz_}")
  length=$(awk -v n="${name#fuzz_}" '$1 == n { print $2 }' "$(dirname "$seeds")/max-len.txt")
  if "$t" -max_total_time="$seconds" -max_len="${length:-4096}" -timeout=10 "$corpus" "${kept[@]}" >"$corpus.log" 2>&1; then
    echo "fuzz: $name ok ($(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$corpus.log" || tail -n 1 "$corpus.log"))"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED"; tail -n 40 "$corpus.log"
    failed=$((failed + 1))
  fi
  rm -rf "$corpus" "$corpus.log"
done
echo "fuzz targets ok: $passed, failed: $failed"
[ "$failed" -eq 0 ]

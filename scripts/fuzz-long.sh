#!/usr/bin/env bash
# Long fuzzing: scripts/fuzz-long.sh [SECONDS] [BUILD_FUZZ_DIR] [TARGET...]
# Runs every fuzz target (or the TARGETs named, e.g. info_packet) in turn until it has done
# 10 million executions or SECONDS (per target, 3600 unless given) have passed, with inputs
# up to 4096 bytes (fuzz/max-len.txt names shorter limits), on a kept corpus: the folder
# BUILD_FUZZ_DIR/corpus/<target>/ keeps what earlier runs found, and fuzz/corpus/<target>/
# adds the seeds of the repository. Prints executions, speed and coverage per target;
# fails when a target found a crash (its input is left in BUILD_FUZZ_DIR/crashes/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
build=${2:-$root/build-fuzz}
runs=${ZBRV_FUZZ_RUNS:-10000000}
maxLen=${ZBRV_FUZZ_MAX_LEN:-4096}
# Allocation stacks are not recorded (a third more executions for the targets that
# allocate); run a crash input again by hand for the full report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ $# -gt 2 ]; then
  targets=()
  for name in "${@:3}"; do targets+=("$build/fuzz/fuzz_${name#fuzz_}"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz (scripts/build.sh fuzz)" >&2; exit 2; }
mkdir -p "$build/crashes"
printf '%-22s %12s %10s %8s %7s %7s %7s  %s\n' target executions "exec/s" seconds cov ft corpus result
failed=0
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  kept=$build/corpus/${name#fuzz_}
  mkdir -p "$kept"
  seeds=()
  [ -d "$root/fuzz/corpus/${name#fuzz_}" ] && seeds=("$root/fuzz/corpus/${name#fuzz_}")
  log=$build/corpus/${name#fuzz_}.log
  start=$SECONDS
  result=ok
  length=$(awk -v n="${name#fuzz_}" '$1 == n { print $2 }' "$root/fuzz/max-len.txt")
  "$t" -runs="$runs" -max_total_time="$seconds" -max_len="${length:-$maxLen}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/${name#fuzz_}-" "$kept" "${seeds[@]}" >"$log" 2>&1 || result=FAILED
  [ "$result" = ok ] || failed=$((failed + 1))
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  field() { grep -Eo "$1: *[0-9]+" <<<"$2" | grep -Eo '[0-9]+$' || echo '-'; }
  stats=$(grep -E '^stat::' "$log" || true)
  printf '%-22s %12s %10s %8s %7s %7s %7s  %s\n' "$name" \
    "$(field 'stat::number_of_executed_units' "$stats")" "$(field 'stat::average_exec_per_sec' "$stats")" \
    "$((SECONDS - start))" "$(field cov "$status")" "$(field ft "$status")" "$(find "$kept" -type f | wc -l)" "$result"
  [ "$result" = ok ] || tail -n 30 "$log"
done
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Whole-process time of `zbrv compile` on a 240 KiB HEX image against
# `objcopy -I ihex -O binary` of the same file: scripts/bench-compile.sh [BUILD_DIR] [RUNS]
# Runs the two in turn and compares the medians of the wall times. The last line is
# "ratio: X.XX", our wall time over objcopy's (at most 1.00 is the goal).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-41}
zbrv=$build/src/cli/zbrv
[ -x "$zbrv" ] || { echo "no $zbrv: build the release flavour first" >&2; exit 2; }
command -v objcopy >/dev/null || { echo "objcopy is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((240 * 1024)) /dev/urandom >"$work/image.bin"
# The application of a USB boot-loader unit starts behind the boot loader's room.
objcopy -I binary -O ihex --change-addresses 0x103010 "$work/image.bin" "$work/image.hex"

# Wall time of one run in microseconds.
wall() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

ours=()
theirs=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(wall "$zbrv" compile "$work/out.tcf" "$work/image.hex" 1+0 256)")
  theirs+=("$(wall objcopy -I ihex -O binary "$work/image.hex" "$work/out.bin")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
a=$(median "${ours[@]}")
b=$(median "${theirs[@]}")
echo "zbrv compile: ${a} us (median of $runs)"
echo "objcopy:      ${b} us (median of $runs)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio: %.2f\n", a / b }'

#!/usr/bin/env bash
# Pictures of the configurator against the simulated units, one PNG per view:
# scripts/screenshots.sh [FOLDER [UNITSFILE]] (default: screenshots/ in the build folder).
# With a units file (as `zbrv-unitsim --help` describes it) every page of every unit of the
# file is pictured, one folder per unit; see `zbrv-config --help`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZBRV_CONFIG:-$root/build/src/app/zbrv-config}
out=${1:-$root/build/screenshots}
args=(--screenshots "$out")
if [ $# -ge 2 ]; then
  args+=(--units "$2")
fi
if [ ! -x "$bin" ]; then
  "$root/scripts/build.sh" release
fi
mkdir -p "$out"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$bin" "${args[@]}"
else
  QT_QPA_PLATFORM=offscreen "$bin" "${args[@]}"
fi
echo "Screenshots in $out"

#!/usr/bin/env bash
# Pictures of the configurator's main views against the simulated units, one PNG per view:
# scripts/screenshots.sh [FOLDER] (default: screenshots/ in the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZBRV_CONFIG:-$root/build/src/app/zbrv-config}
out=${1:-$root/build/screenshots}
if [ ! -x "$bin" ]; then
  "$root/scripts/build.sh" release
fi
mkdir -p "$out"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$bin" --screenshots "$out"
else
  QT_QPA_PLATFORM=offscreen "$bin" --screenshots "$out"
fi
echo "Screenshots in $out"

#!/usr/bin/env bash
# Starts the configurator against simulated units only: USB units in-process, LAN units on
# loopback reached through the listed hosts, settings in a temporary INI file, no broadcast.
# Without a display it runs inside a virtual X server (xvfb-run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZBRV_CONFIG:-$root/build/src/app/zbrv-config}
if [ ! -x "$bin" ]; then
  "$root/scripts/build.sh" release
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the demo inside xvfb-run (scripts/screenshots.sh takes pictures of it)." >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$bin" --demo "$@"
fi
exec "$bin" --demo "$@"

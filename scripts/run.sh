#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo against the unit simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" programs
exec "$root/scripts/demo.sh" "$@"

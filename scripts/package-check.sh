#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it with the distribution's
# tools: scripts/package-check.sh [BUILD_DIR]
#   - lintian on the .deb (no error, no warning)
#   - appstreamcli validate --strict on the software-centre entry (no network)
#   - desktop-file-validate on the desktop entry (no hints)
#   - the packaged zbrv and zbrv-unitsim, unpacked into a temporary root: a file built by
#     `zbrv compile` flashes into a simulated unit (loopback only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/CPackConfig.cmake" ] || { echo "no release build in $build (scripts/build.sh release)" >&2; exit 2; }
for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/zbrv-config_*.deb | head -n 1)
echo "package: $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

echo "== lintian"
# lintian refuses to run as root unless told it may.
lintian --allow-root --fail-on error,warning --info "$deb"

echo "== appstreamcli"
appstreamcli validate --strict --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

echo "== desktop-file-validate"
hints=$(desktop-file-validate "$work"/root/usr/share/applications/*.desktop 2>&1)
[ -z "$hints" ] || { echo "$hints" >&2; exit 1; }
echo "no errors, warnings or hints"

echo "== flash round trip with the packaged programs"
"$root/tests/cli/flash-round-trip.sh" "$work/root/usr/bin/zbrv" "$work/root/usr/bin/zbrv-unitsim"

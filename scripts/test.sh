#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the release build, the
# Debian package's checks, every fuzz target for a bounded time, and the sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
export QT_QPA_PLATFORM=offscreen

echo "== format"
"$root/scripts/format.sh" --check

echo "== release build"
"$root/scripts/build.sh" release
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

echo "== package"
"$root/scripts/package-check.sh" "$root/build"

echo "== fuzz targets"
"$root/scripts/build.sh" fuzz
"$root/fuzz/run-all.sh" "$root/build-fuzz/fuzz" "${ZBRV_FUZZ_SECONDS:-15}"

echo "== sanitizer build (ASan + UBSan)"
"$root/scripts/build.sh" asan
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$(nproc)")

#!/usr/bin/env bash
# Configures and builds one flavour: scripts/build.sh [release|programs|asan|fuzz]
# "programs" is the release build of the three programs alone (no tests, no benchmarks),
# in the same folder, for the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
targets=()
jobs=$(nproc)
case "$flavour" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZBRV_TESTS=ON -DZBRV_BENCH=ON) ;;
  programs) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZBRV_TESTS=OFF -DZBRV_BENCH=OFF)
            targets=(--target zbrv zbrv-commands zbrv-config zbrv-unitsim) ;;
  asan) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DZBRV_SANITIZE=ON -DZBRV_GUI=OFF) ;;
  fuzz) dir=build-fuzz; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZBRV_FUZZ=ON -DZBRV_GUI=OFF
                              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [release|programs|asan|fuzz]" >&2; exit 2 ;;
esac
# A compiler cache, where the machine has one, makes rebuilds of several checkouts cheap.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$root/$dir" -j "$jobs" "${targets[@]}"

#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing: scripts/deps.sh [run|test]
#   run   what the programs need to build and run (the demo command)
#   test  that and what the test command needs besides: test and benchmark libraries,
#         the fuzzing compiler, the SSH server of the SCP tests, the package checkers,
#         man and zsh for the checks of the manual pages and completions
set -euo pipefail
mode=${1:-test}
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev help2man
  qt6-base-dev qtkeychain-qt6-dev libhidapi-dev libssh2-1-dev zlib1g-dev nlohmann-json3-dev
  xvfb xauth
)
# What the programs need to build besides, in both modes.
program_packages=(libcli11-dev libyaml-cpp-dev)
case "$mode" in
  run) packages+=("${program_packages[@]}") ;;
  test)
    packages+=(
      "${program_packages[@]}"
      clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      clang-format binutils iproute2 util-linux openssh-server
      lintian appstream desktop-file-utils man-db zsh ansible-core
    )
    ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

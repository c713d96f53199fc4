#!/usr/bin/env bash
# Runs a test program inside a private network namespace with only the loopback interface up,
# so whatever it broadcasts never leaves this process tree. Exit 77 (skipped) when no
# namespace can be made here.
set -u
if [ "${ZBRV_IN_NETNS:-}" = 1 ]; then
  exec "$@"
fi
if ! unshare -n true 2>/dev/null; then
  echo "SKIPPED: cannot create a private network namespace (unshare -n failed)" >&2
  exit 77
fi
exec unshare -n bash -c 'ip link set lo up || exit 77; export ZBRV_IN_NETNS=1; exec "$@"' netns-run "$@"

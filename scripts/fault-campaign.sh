#!/usr/bin/env bash
# The long fault campaign: whole zbrv operations against emulated LAN units that lose,
# double and delay datagrams (10, 30 and 50 % loss), RUNS times per operation and loss rate
# (default 20). Prints success rate and time per operation, and fails on a wrong success,
# a silent failure, or fewer than 90 % successful reads, writes, saves and loads at 30 %.
#   scripts/fault-campaign.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
if [ ! -f "$root/build/build.ninja" ]; then
  "$root/scripts/build.sh" release >/dev/null
fi
cmake --build "$root/build" --target test_campaign >/dev/null
ZBRV_CAMPAIGN_TRIALS=$runs "$root/build/tests/test_campaign" --gtest_brief=1

#!/usr/bin/env bash
# A technician's firmware rehearsal through the programs as installed: build a flash update
# file from an ordinary HEX image with `zbrv compile`, flash it into a unit of the
# simulator's default set, and read the new version back.
#   tests/cli/flash-round-trip.sh [ZBRV [ZBRV_UNITSIM]]   (default: the ones on PATH)
# Only loopback addresses are used.
set -euo pipefail
zbrv=${1:-zbrv}
unitsim=${2:-zbrv-unitsim}

work=$(mktemp -d)
simPid=
cleanup() {
  [ -n "$simPid" ] && kill "$simPid" 2>/dev/null && wait "$simPid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# An application image as a firmware build leaves it: Intel HEX, 4 KiB of code starting
# right behind the USB boot loader's room (0x103010), 16 bytes a record.
awk 'BEGIN {
  printf ":020000040010EA\n"
  for (offset = 12304; offset < 16400; offset += 16) {  # 0x3010 to 0x4010
    sum = 16 + int(offset / 256) + offset % 256
    line = sprintf(":10%04X00", offset)
    for (i = 0; i < 16; ++i) {
      byte = (offset + i * 7) % 256
      sum += byte
      line = line sprintf("%02X", byte)
    }
    printf "%s%02X\n", line, (256 - sum % 256) % 256
  }
  printf ":00000001FF\n"
}' >"$work/application.hex"

# Product 64 (the simulator's display units), version 12.5 (12 * 256 + 5).
"$zbrv" compile "$work/update.tcf" "$work/application.hex" 64 3077

"$unitsim" --port 0 >"$work/units.txt" &
simPid=$!
for _ in $(seq 100); do
  grep -q '^READY' "$work/units.txt" && break
  sleep 0.1
done
grep -q '^READY' "$work/units.txt" || { echo "the simulator did not start" >&2; exit 1; }
unit=udp:$(awk '/Foyer display/ { print $1; exit }' "$work/units.txt")

settings=(--settings "$work/settings.ini")
before=$("$zbrv" "${settings[@]}" info "$unit")
grep -Eq '^firmware: +0x0311 ' <<<"$before" || { echo "unexpected unit before the update:" >&2; echo "$before" >&2; exit 1; }
"$zbrv" "${settings[@]}" flash "$unit" "$work/update.tcf" --yes
after=$("$zbrv" "${settings[@]}" info "$unit")
grep -Eq '^firmware: +0x0C05 ' <<<"$after" || { echo "the unit does not run the new version:" >&2; echo "$after" >&2; exit 1; }
echo "flashed $unit: firmware 3.17 -> 12.5"

#!/usr/bin/env bash
# Writes the kept seed inputs of every fuzz target into fuzz/corpus/<target>/:
#   fuzz/make-corpus.sh BUILD_FUZZ_DIR
# Datagrams, answers, records and files come from the simulator and the writers
# (make_fuzz_seeds), HEX images from objcopy and the loader's test files, texts from here.
# The seeds stay small (below the 4096 bytes of the short runs). The inputs that long runs
# found and merged into the same folders (file names of 40 hex digits) are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz/make-corpus.sh BUILD_FUZZ_DIR}
corpus=$root/fuzz/corpus
mkdir -p "$corpus"
find "$corpus" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -delete
"$build/fuzz/make_fuzz_seeds" "$corpus"

# Writes one text seed: seed TARGET NAME TEXT
seed() {
  mkdir -p "$corpus/$1"
  printf '%s' "$3" >"$corpus/$1/$2"
}

# HEX: the first byte picks the mode (bit 1: load twice, bit 0: merge the second load).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus/hex_loader"
head -c 200 /dev/zero | tr '\0' '\132' >"$work/a.bin"
objcopy -I binary -O ihex --change-addresses 0x103010 "$work/a.bin" "$work/a.hex"
objcopy -I binary -O ihex --change-addresses 0x13FFC0 "$work/a.bin" "$work/edge.hex"
objcopy -I binary -O ihex --change-addresses 0x0FFFF0 "$work/a.bin" "$work/below.hex"
i=0
for hex in "$work"/*.hex "$root"/tests/firmware/data/*.hex; do
  mode=$(printf '\\x%02x' $((i % 4)))
  { printf "$mode"; cat "$hex"; } >"$corpus/hex_loader/$(basename "$hex" .hex)_$i"
  i=$((i + 1))
done
{ printf '\x03'; sed 's/$/\r/' "$work/a.hex"; } >"$corpus/hex_loader/crlf"

cp "$root"/tests/model/data/*.tci "$corpus/config_file/" 2>/dev/null || true
for f in "$corpus"/config_file/*.tci; do
  { printf '\x00'; cat "$f"; } >"$f.seed" && rm "$f"
done

seed field_path catalogue 'm_System.timeSource=3'
seed field_path indexed 'm_Display.disp[m_Idx].f1.b=5'
seed field_path hex 'm_Realtime.timezone.local[loc].dstStart.f1.b=0x12'
seed field_path text 'm_System.name=Foyer clock'

units='{"units": [
  {"label": "Desk", "link": "usb", "preset": "old", "mac": "02:5A:42:00:00:01", "product": 26,
   "firmware": "4.2", "usbProductId": "0x08CC", "usbProduct": "Clock",
   "faults": {"wrongEcho": true, "errorStatus": 7}},
  {"link": "usb", "mac": "025A42000002", "bootLoader": true, "secondary": {"version": "4.1"}},
  {"label": "Hall", "link": "lan", "mac": "02:5A:42:00:00:03", "info": {"MODE": "T", "GROUP": "3"},
   "password": "pw", "scrambled": true}
]}'
seed sim_units_file three "$units"
seed cli_units_file three "$units"
seed cli_units_file layout '{"units": [{"mac": "02:5A:42:00:00:01", "link": "usb",
  "setupLayout": {"tableSize": 5, "recordSize": 100, "sections": [{"entry": 0, "address": 20, "size": 30},
  {"entry": 1, "address": 60, "size": 7}]}}]}'

seed host_list plain $'192.168.1.50\n192.168.1.51:8052\n# studio\nclock-studio1.example.com\n'
seed host_list ports $'127.0.0.2:4000\nhost: 8051 \nbad:0\n\n  \nlast:65536'
seed host_list crlf $'a.example\r\nb.example:1\r\n'
mkdir -p "$corpus/apply_state"
cp "$root"/contrib/ansible/states/*.yaml "$corpus/apply_state/"
seed apply_state lists $'units:\n  - match: {mac: [025A42000801, "02:5A:42:00:08:02"], group: [1, 7]}\n    password_env: SITE\n    set:\n      m_Display.disp[0].f1.b:digits: 5\n      m_System.name: Lobby\n'
seed apply_state json '{"units": [{"match": {"all": true}, "set": {"m_System.timeSource": "Ethernet: NTP"}}]}'
seed apply_state refused $'units:\n  - match: {room: 4}\n    set: {m_System.nmae: X}\n'
echo "seeds: $(find "$corpus" -type f | wc -l) files in $(find "$corpus" -mindepth 1 -type d | wc -l) targets"

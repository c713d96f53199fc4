#!/usr/bin/env bash
# The Ansible modules of contrib/ansible against simulated units found by broadcast, inside a
# private network namespace (tests/netns-run.sh): a run in check mode changes nothing, the
# first run changes the units, the second changes nothing. Everything Ansible writes stays
# in WORK_DIR.
# usage: ansible-apply.sh ZBRV ZBRV_UNITSIM CONTRIB_DIR WORK_DIR
set -euo pipefail
if ! command -v ansible-playbook >/dev/null; then
  echo "SKIPPED: ansible-playbook is not installed (scripts/deps.sh test installs ansible-core)" >&2
  exit 77
fi
zbrv=$1 sim=$2 contrib=$3 work=$4
rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Two open units and one protected unit, all of product 64.
cat > "$work/units.json" <<'UNITS'
{"units": [
  {"mac": "02:5A:42:00:0A:01", "preset": "moved", "info": {"SYSNAME": "North 1"}},
  {"mac": "02:5A:42:00:0A:02", "preset": "moved", "info": {"SYSNAME": "North 2"}},
  {"mac": "02:5A:42:00:0A:03", "preset": "moved", "info": {"SYSNAME": "Gallery"}, "password": "gallery-pw"}
]}
UNITS
"$sim" --units "$work/units.json" --port 8051 --broadcast >"$work/sim.out" 2>&1 &
simpid=$!
trap 'kill "$simpid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q READY "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
grep -q READY "$work/sim.out" || fail "the simulator did not start: $(cat "$work/sim.out")"

cat > "$work/north.yaml" <<'STATE'
units:
  - match: {product: 64}
    password_env: NORTH_PASSWORD
    set:
      m_System.timeSource: "Ethernet: NTP"
      m_Display.disp[0].f1.b:digits: 5
STATE
cat > "$work/site.yml" <<PLAY
- hosts: localhost
  gather_facts: false
  tasks:
    - name: The site's state
      zbrv_apply:
        zbrv: $zbrv
        settings: $work/zbrv.ini
        state_file: $work/north.yaml
      environment:
        NORTH_PASSWORD: gallery-pw
    - name: One unit's name, given in the play
      zbrv_apply:
        zbrv: $zbrv
        settings: $work/zbrv.ini
        units:
          - match: {mac: 025A42000A01}
            set: {m_System.name: Lobby}
    - name: A copy of every unit's configuration
      zbrv_backup:
        zbrv: $zbrv
        settings: $work/zbrv.ini
        dest: $work/backup
        password: gallery-pw
PLAY
: >"$work/ansible.cfg"

export HOME="$work/home" ANSIBLE_HOME="$work/home/.ansible" ANSIBLE_CONFIG="$work/ansible.cfg"
export ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp" ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_LIBRARY="$contrib/library" ANSIBLE_MODULE_UTILS="$contrib/module_utils"
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
export ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_INVENTORY_UNPARSED_WARNING=0 PYTHONDONTWRITEBYTECODE=1

play() {
  local log=$1
  shift
  ansible-playbook -i localhost, -c local "$work/site.yml" "$@" >"$log" 2>&1 || fail "ansible-playbook $*: $(cat "$log")"
  grep -o 'changed=[0-9]*' "$log" | tail -1
}
value() {
  ZBRV_PASSWORD=gallery-pw "$zbrv" --settings "$work/zbrv.ini" get "udp:127.0.0.$1:8051" "$2" | cut -d= -f2-
}

[ "$(play "$work/check.log" --check --diff)" = changed=2 ] || fail "check mode: $(cat "$work/check.log")"
grep -q '^+m_System.timeSource: 4 (Ethernet: NTP)' "$work/check.log" || fail "no diff in check mode: $(cat "$work/check.log")"
[ "$(value 2 m_System.timeSource)" = "0 (LTC: KSB)" ] || fail "check mode wrote the time source"
[ "$(value 2 m_System.name)" = "North 1" ] || fail "check mode wrote the name"
[ ! -e "$work/backup" ] || fail "check mode ran the backup"

[ "$(play "$work/first.log" --diff)" = changed=3 ] || fail "first run: $(cat "$work/first.log")"
for unit in 2 3 4; do
  [ "$(value $unit m_System.timeSource)" = "4 (Ethernet: NTP)" ] || fail "unit 127.0.0.$unit: time source"
  [ "$(value $unit 'm_Display.disp[0].f1.b:digits')" = 5 ] || fail "unit 127.0.0.$unit: digits"
done
[ "$(value 2 m_System.name)" = Lobby ] || fail "the name was not written"
[ -s "$work/backup/025A42000A03.tci" ] || fail "the protected unit was not backed up"
grep -q '^+m_System.name: Lobby' "$work/first.log" || fail "no diff of the name: $(cat "$work/first.log")"

[ "$(play "$work/second.log")" = changed=0 ] || fail "second run: $(cat "$work/second.log")"

! grep -rq gallery-pw "$work"/*.log || fail "the password was shown"
[ -z "$(find "$contrib" -name __pycache__)" ] || fail "something was written into $contrib"
echo "ansible: check mode changed nothing, the first run changed the units, the second changed nothing"

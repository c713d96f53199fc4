#!/usr/bin/python
# -*- coding: utf-8 -*-
# Brings ZB/RV units to a desired state through `zbrv apply --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: zbrv_apply
short_description: Bring ZB/RV units to the field values of a state
description:
  - Runs C(zbrv apply STATE --json) on the machine the task runs on. zbrv scans the LAN once
    (broadcast and listed hosts), chooses units by the state's selectors, reads each, writes
    only the fields that differ and reads them back.
  - In check mode C(--check) is given and nothing is written; the task says what would change.
  - With C(--diff), each changed unit's fields are shown as FIELD lines before and after.
  - The task fails when zbrv reports a failed unit or a state file error.
options:
  state_file:
    description: A state file as C(zbrv apply) reads it (YAML or JSON).
    type: path
  units:
    description: The entries of a state given here instead of a file (match, set, password_env).
    type: list
    elements: dict
  zbrv:
    description: The zbrv program.
    type: str
    default: zbrv
  settings:
    description: A settings file for zbrv (C(--settings)) instead of the user's store.
    type: path
  hosts:
    description: Units to ask directly, HOST or HOST:PORT (C(--host)), besides the broadcast.
    type: list
    elements: str
    default: []
  broadcast:
    description: Whether zbrv broadcasts to find units; false asks only the listed hosts.
    type: bool
    default: true
  jobs:
    description: Units served at once (C(--jobs)); zbrv's default unless given.
    type: int
  password:
    description:
      - The password of protected units, handed to zbrv in C(ZBRV_PASSWORD). Entries with
        password_env take theirs from that environment variable (set it with the task's
        C(environment)).
    type: str
'''

EXAMPLES = r'''
- name: Studio clocks take their time from NTP
  zbrv_apply:
    hosts: [192.168.10.21, 192.168.10.22]
    broadcast: false
    units:
      - match: {product: 64}
        password_env: STUDIO_PASSWORD
        set:
          m_System.timeSource: "Ethernet: NTP"
  environment:
    STUDIO_PASSWORD: "{{ studio_password }}"
'''

RETURN = r'''
units:
  description: Per unit mac, address, name, product, result (ok, changed, failed), changes (field, was, now) and error.
  returned: always
  type: list
counts:
  description: How many units were ok, changed (or would change) and failed.
  returned: always
  type: dict
unmatched_entries:
  description: The lines of the state's entries that matched no unit.
  returned: always
  type: list
'''

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.zbrv_cli import UNIT_OPTIONS, failure_text, run_zbrv, unit_diff, zbrv_command


def main():
    options = dict(state_file=dict(type='path'), units=dict(type='list', elements='dict'))
    options.update(UNIT_OPTIONS)
    module = AnsibleModule(argument_spec=options, mutually_exclusive=[('state_file', 'units')],
                           required_one_of=[('state_file', 'units')], supports_check_mode=True)
    state = module.params['state_file']
    if module.params['units'] is not None:
        # One key a line, so that zbrv's line numbers point into the text shown with an error.
        state = os.path.join(module.tmpdir, 'state.json')
        with open(state, 'w') as out:
            json.dump({'units': module.params['units']}, out, indent=2)
    words = [state] + (['--check'] if module.check_mode else [])
    rc, answer, err = run_zbrv(module, zbrv_command(module.params, 'apply', words))
    units = answer.get('units', [])
    result = dict(changed=answer.get('changed', 0) > 0, units=units,
                  counts=dict(ok=answer.get('ok', 0), changed=answer.get('changed', 0), failed=answer.get('failed', 0)),
                  unmatched_entries=answer.get('unmatched_entries', []))
    if module._diff:
        result['diff'] = unit_diff(units)
    if rc != 0:
        module.fail_json(msg=failure_text(units) or err.strip(), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()

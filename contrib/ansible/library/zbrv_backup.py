#!/usr/bin/python
# -*- coding: utf-8 -*-
# Saves every ZB/RV unit's configuration through `zbrv backup --json`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: zbrv_backup
short_description: Save the configuration of every ZB/RV unit into a directory
description:
  - Runs C(zbrv backup DEST --json) on the machine the task runs on. Each LAN unit's
    configuration goes to DEST/MAC.tci, listed in DEST/index.json; a file is rewritten only
    when the unit's configuration differs from it.
  - The task is changed when a file was saved or rewritten; with C(--diff) the fields that
    differ from the earlier file are shown. It fails when any unit failed.
  - Check mode is not supported (what differs is known only from the unit's record), so the
    task is skipped there.
options:
  dest:
    description: The directory of the files.
    type: path
    required: true
  macs:
    description: Back up only these units (C(--mac)); every unit of the scan unless given.
    type: list
    elements: str
    default: []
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
    description: The password of protected units, handed to zbrv in C(ZBRV_PASSWORD).
    type: str
'''

EXAMPLES = r'''
- name: Keep a copy of every unit's configuration
  zbrv_backup:
    dest: /srv/zbrv/north
    hosts: [192.168.10.21, 192.168.10.22]
'''

RETURN = r'''
units:
  description: Per unit mac, address, result (saved, unchanged, changed, failed), changes and error.
  returned: always
  type: list
counts:
  description: How many units were saved, unchanged, changed and failed.
  returned: always
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.zbrv_cli import UNIT_OPTIONS, failure_text, run_zbrv, unit_diff, zbrv_command


def main():
    options = dict(dest=dict(type='path', required=True), macs=dict(type='list', elements='str', default=[]))
    options.update(UNIT_OPTIONS)
    module = AnsibleModule(argument_spec=options, supports_check_mode=False)
    words = [module.params['dest']]
    for mac in module.params['macs']:
        words += ['--mac', mac]
    rc, answer, err = run_zbrv(module, zbrv_command(module.params, 'backup', words))
    units = answer.get('units', [])
    counts = dict((key, answer.get(key, 0)) for key in ('saved', 'unchanged', 'changed', 'failed'))
    result = dict(changed=counts['saved'] + counts['changed'] > 0, units=units, counts=counts,
                  directory=answer.get('directory', module.params['dest']))
    if module._diff:
        result['diff'] = unit_diff(units)
    if rc != 0:
        module.fail_json(msg=failure_text(units) or err.strip(), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()

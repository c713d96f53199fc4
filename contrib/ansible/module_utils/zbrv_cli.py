# -*- coding: utf-8 -*-
# What the zbrv modules share: the options that reach the units, one run of zbrv with --json,
# and the field changes zbrv reports as Ansible's diff.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The options every zbrv module takes, in AnsibleModule's argument_spec form.
UNIT_OPTIONS = dict(
    zbrv=dict(type='str', default='zbrv'),
    settings=dict(type='path'),
    hosts=dict(type='list', elements='str', default=[]),
    broadcast=dict(type='bool', default=True),
    jobs=dict(type='int'),
    password=dict(type='str', no_log=True),
)


def zbrv_command(params, command, words):
    """zbrv [--settings FILE] COMMAND WORDS... --json with the scan options of the params."""
    args = [params['zbrv']]
    if params.get('settings'):
        args += ['--settings', params['settings']]
    args += [command] + list(words) + ['--json', '--no-usb']
    if not params['broadcast']:
        args.append('--no-broadcast')
    for host in params['hosts']:
        args += ['--host', host]
    if params.get('jobs') is not None:
        args += ['--jobs', str(params['jobs'])]
    return args


def run_zbrv(module, args):
    """Runs zbrv and returns its JSON answer, or fails the task with zbrv's own words.

    The password goes to zbrv in its environment, never on the command line."""
    environment = {}
    if module.params.get('password') is not None:
        environment['ZBRV_PASSWORD'] = module.params['password']
    rc, out, err = module.run_command(args, environ_update=environment)
    answer = None
    if rc in (0, 1):
        try:
            answer = json.loads(out)
        except ValueError:
            answer = None
    if answer is None:
        module.fail_json(msg=err.strip() or 'zbrv ended with status %d' % rc, rc=rc, cmd=args, stderr=err)
    return rc, answer, err


def unit_diff(units):
    """One diff per unit with changed fields: FIELD: value lines before and after."""
    diffs = []
    for unit in units:
        changes = [c for c in unit.get('changes') or [] if 'field' in c]
        if not changes:
            continue
        header = '%s (%s)' % (unit.get('mac', ''), unit.get('address', ''))

        def lines(key):
            return ''.join('%s: %s\n' % (c['field'], '(absent)' if c[key] is None else c[key]) for c in changes)

        diffs.append(dict(before_header=header, after_header=header, before=lines('was'), after=lines('now')))
    return diffs


def failure_text(units):
    """'MAC: reason; MAC: reason' of the units that failed."""
    return '; '.join('%s: %s' % (u.get('mac', ''), u.get('error', '')) for u in units if u.get('result') == 'failed')

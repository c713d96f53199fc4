#!/usr/bin/env bash
# Checks zbrv's generated completions: tests/packaging/completions.sh ZBRV BASH_FILE ZSH_FILE
# The bash file registers a completion for zbrv, which offers the commands and options of
# zbrv's help and the field paths of `zbrv fields` (nothing when that fails); where zsh is
# installed, the zsh file parses and offers the same.
set -euo pipefail
zbrv=$1 bash_file=$2 zsh_file=$3
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

bash -c 'source "$1" && complete -p zbrv' _ "$bash_file" >/dev/null || fail "bash: no completion for zbrv"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stand-ins for a zbrv whose `fields` lists paths (path first, then what the field is),
# and one whose `fields` fails after printing.
cat >"$work/listing-zbrv" <<'STUB'
#!/bin/sh
[ "$1" = fields ] || exit 2
printf 'm_System.name  m_System  text\nm_System.timeSource  m_System  u8\nm_Display.disp[0].f1.b  m_Display  u8\n'
STUB
cat >"$work/failing-zbrv" <<'STUB'
#!/bin/sh
echo m_System.name
exit 2
STUB
chmod +x "$work/listing-zbrv" "$work/failing-zbrv"

# What the bash completion offers for the words, the last one being completed.
offered() {
  bash -c 'source "$1"; shift; compopt() { :; }
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _zbrv; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$bash_file" "$@" | sed '/^$/d' | sort
}

# (flash has two lines there, one per form.)
commands=$("$zbrv" --help | sed -n '/^Commands:/,/^$/s/^  zbrv \([a-z][a-z-]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || fail "zbrv --help lists no commands"
[ "$(offered zbrv '')" = "$commands" ] || fail "bash: 'zbrv ' offers $(offered zbrv '' | tr '\n' ' ')"

# words (| between them, the last one is completed) ; = exactly these, or + at least these
while IFS=';' read -r words kind expected; do
  IFS='|' read -r -a word_list <<<"$words"
  [ "${words: -1}" = '|' ] && word_list+=('')
  got=$(offered "${word_list[@]//@/$work}")
  if [ "$kind" = '=' ]; then
    [ "$got" = "$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort)" ] || fail "bash: '$words' offers '$(tr '\n' ' ' <<<"$got")', not '$expected'"
  else
    for word in $expected; do
      grep -qxF -- "$word" <<<"$got" || fail "bash: '$words' does not offer $word"
    done
  fi
done <<'CASES'
zbrv|sc;=;scan
zbrv|--se;=;--settings
zbrv|--;+;--settings --sim-usb --trace --help --version
zbrv|--settings|s.ini|sc;=;scan
zbrv|--trace|t.log|--settings|s.ini|in;=;info
zbrv|scan|--;+;--json --no-usb --no-broadcast --host --mode --password --group --protected
zbrv|flash|udp:127.0.0.2|update.tcf|--;+;--yes --ssh-port --password
zbrv|profile|usb:0|store|1|--;+;--comment --yes
zbrv|get|udp:127.0.0.2|--;+;--json
zbrv|backup|d|--;+;--json --jobs --mac --host --no-broadcast
zbrv|export|t.csv|--q;=;--quote
@/listing-zbrv|get|udp:127.0.0.2|m_System.;=;m_System.name m_System.timeSource
@/listing-zbrv|get|foyer.tci|m_System.name|m_D;=;m_Display.disp[0].f1.b
@/listing-zbrv|set|foyer.tci|m_System.t;=;m_System.timeSource=
@/listing-zbrv|--settings|s.ini|set|usb:0|m_System.n;=;m_System.name=
@/listing-zbrv|info|udp:127.0.0.2|m_;=;
@/failing-zbrv|get|udp:127.0.0.2|m_;=;
@/failing-zbrv|set|usb:0|m_System.n;=;
CASES

if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "zsh: $zsh_file does not parse"
  head -n 1 "$zsh_file" | grep -qx '#compdef zbrv' || fail "zsh: $zsh_file does not start with #compdef zbrv"
  # The completion body run outside the completion system: compadd prints what it is
  # given (compsys itself filters by the prefix), _files prints FILES.
  zsh_offered() {
    zsh -f -c 'compadd() {
                 while [[ $1 == -* ]]; do
                   case $1 in
                     -a) print -l -- ${(P)2}; return ;;
                     -S) shift 2 ;;
                     --) shift; break ;;
                     *) shift ;;
                   esac
                 done
                 print -l -- "$@"
               }
               _files() { print FILES; }
               file=$1; shift; words=("$@"); CURRENT=$#; PREFIX=${words[CURRENT]}
               source "$file"' _ "$zsh_file" "$@" | sed '/^$/d' | sort
  }
  [ "$(zsh_offered zbrv '')" = "$commands" ] || fail "zsh: 'zbrv ' offers $(zsh_offered zbrv '' | tr '\n' ' ')"
  [ "$(zsh_offered zbrv --settings s.ini '')" = "$commands" ] || fail "zsh: the value of --settings is taken for a command"
  zsh_offered zbrv flash usb:0 u.tcf --s | grep -qx -- --ssh-port || fail "zsh: 'zbrv flash UNIT FILE --s' lacks --ssh-port"
  [ "$(zsh_offered "$work/listing-zbrv" get usb:0 m_S)" = "$(printf 'm_Display.disp[0].f1.b\nm_System.name\nm_System.timeSource')" ] ||
    fail "zsh: 'get UNIT m_S' offers $(zsh_offered "$work/listing-zbrv" get usb:0 m_S | tr '\n' ' ')"
  [ -z "$(zsh_offered "$work/failing-zbrv" get usb:0 m_S)" ] || fail "zsh: a failing zbrv fields still offers fields"
else
  echo "zsh is not installed: the zsh file is not parsed"
fi
exit $status

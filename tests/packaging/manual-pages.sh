#!/usr/bin/env bash
# Checks the generated manual pages: tests/packaging/manual-pages.sh ZBRV PAGE.1.gz...
# Each page has a NAME line that lexgrog (and so apropos and whatis) reads, renders at 80
# columns without a warning from man, has its hand-written examples and a footer with the
# program's name and version; zbrv(1) names every command `zbrv --help` lists.
set -euo pipefail
zbrv=$1
shift
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
for page in "$@"; do
  name=$(basename "$page" .1.gz)
  whatis=$(lexgrog "$page") || fail "$name: lexgrog finds no NAME line"
  [[ $whatis == *": \"$name - "* ]] || fail "$name: lexgrog reads '$whatis'"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$name: no $section section"
  done
  # The footer names the program and its version, as zbrv --version gives it.
  version=$("$zbrv" --version | sed -n '1s/^zbrv //p')
  grep -Eq "^$name $version " <<<"$(tail -n 1 <<<"$text")" || fail "$name: the footer reads '$(tail -n 1 <<<"$text")'"
  if [ "$name" = zbrv ]; then
    for command in $("$zbrv" --help | sed -n '/^Commands:/,/^$/s/^  zbrv \([a-z][a-z-]*\).*/\1/p'); do
      grep -Eq "zbrv +$command( |$)" <<<"$text" || fail "zbrv: the page lacks the command $command"
    done
  fi
done
exit $status

#!/usr/bin/env bash
# The manual pages keep up with the programs: every variable of the README's
# environment table and every QUAVEL_* variable the operator program's code
# names stands in quavel(1); every option and command of quavel-pic's help
# (and of each command's) in quavel-pic(1); every option of quavel-monitor's
# help in quavel-monitor(1). quavel(1) points to quavel-monitor(1), and each
# page tells of the settings file in its FILES section.
#
# Usage: man_pages_test.sh SOURCE_DIR QUAVEL_PIC QUAVEL_MONITOR
set -euo pipefail
source=$1
pic=$2
monitor=$3
export XDG_CONFIG_HOME=/dev/null/quavel-tests  # the helps need no settings
status=0

# A page as plain text: font changes dropped, \- as -.
page() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$source/docs/man/$1.1"; }

# expect PAGE WHAT WORD...: each WORD stands in the page as a whole word.
expect() {
  local name=$1 what=$2 text
  shift 2
  text=$(page "$name")
  for word in "$@"; do
    grep -qwF -- "$word" <<<"$text" || { echo "$name.1 lacks $what $word"; status=1; }
  done
}

# The options a help text names (-h and --long ones).
options() { grep -oE '(^|[ ,\[])(-h|--[a-z][a-z-]*)' | sed 's/^[ ,[]//' | sort -u; }

readme_variables=$(grep -oE '^\| `QUAVEL_[A-Z_]+`' "$source/README.md" | tr -d '|` ')
[ -n "$readme_variables" ] || { echo "no variables found in the README's table"; exit 1; }
# shellcheck disable=SC2086
expect quavel "the README's variable" $readme_variables
read_variables=$(cat "$source"/app/common/*.cpp "$source"/app/quavel/*.cpp | grep -oE '"QUAVEL_[A-Z_]+"' | tr -d '"' | sort -u)
# shellcheck disable=SC2086
expect quavel "the variable the program reads" $read_variables

help=$("$pic" --help)
commands=$(sed -n 's/^  quavel-pic \([a-z][a-z ]*[a-z]\).*/\1/p' <<<"$help" | sed 's/ [A-Z[].*//')
[ -n "$commands" ] || { echo "no commands found in quavel-pic --help"; exit 1; }
while read -r command; do
  expect quavel-pic "the command" "$command"
  # shellcheck disable=SC2086
  expect quavel-pic "the option of $command" $("$pic" $command --help | options)
done <<<"$commands"
# shellcheck disable=SC2046
expect quavel-pic "the option" $(options <<<"$help")

# shellcheck disable=SC2046
expect quavel-monitor "the option" $("$monitor" --help | options)

grep -q '^\.BR quavel-monitor (1)' "$source/docs/man/quavel.1" || { echo "quavel.1 does not point to quavel-monitor(1)"; status=1; }
for name in quavel quavel-pic quavel-monitor; do
  # grep reads it all (-q would end the pipe early and sed would fail on it)
  sed -n '/^\.SH FILES/,/^\.SH [^F]/p' "$source/docs/man/$name.1" | grep 'quavel/settings' >/dev/null ||
    { echo "$name.1 has no FILES section naming the settings file"; status=1; }
done
[ "$status" -eq 0 ] && echo "the manual pages name every variable, command and option"
exit "$status"

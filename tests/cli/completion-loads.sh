#!/usr/bin/env bash
# The bash completion parses, registers itself for velmora-cli, and completes the commands and
# a command's options.
#   completion-loads.sh <velmora-cli.bash>
set -euo pipefail
file=$1
bash -n "$file"
bash --norc --noprofile -c '
  set -u
  source "$1"
  complete -p velmora-cli >/dev/null || { echo "no completion registered for velmora-cli"; exit 1; }
  fn=$(complete -p velmora-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
  try() { COMP_WORDS=("$@"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=(); "$fn"; echo "${COMPREPLY[*]}"; }
  commands=$(try velmora-cli "")
  for c in record search disks export check; do
    [[ " $commands " == *" $c "* ]] || { echo "commands: $commands (no $c)"; exit 1; }
  done
  options=$(try velmora-cli record /tmp --)
  for o in --disk --comment --update --quiet --catalogue; do
    [[ " $options " == *" $o "* ]] || { echo "record options: $options (no $o)"; exit 1; }
  done
  fields=$(try velmora-cli search --by "")
  [[ "$fields" == "name disk comment" ]] || { echo "search --by: $fields"; exit 1; }
  formats=$(try velmora-cli disks --format "")
  [[ "$formats" == "text tsv json" ]] || { echo "disks --format: $formats"; exit 1; }
  echo "the completion loads and completes"
' completion-test "$file"

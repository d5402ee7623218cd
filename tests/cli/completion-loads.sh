#!/usr/bin/env bash
# The bash completion parses, registers itself for velmora-cli, completes the commands, a
# command's options and an option's value given as --name VALUE or --name=VALUE, and its table
# of options agrees with the options that the program's own help lists for each command.
#   completion-loads.sh <velmora-cli.bash> <velmora-cli>
set -euo pipefail
file=$1
program=$2
bash -n "$file"
bash --norc --noprofile -c '
  set -u
  source "$1"
  program=$2
  complete -p velmora-cli >/dev/null || { echo "no completion registered for velmora-cli"; exit 1; }
  fn=$(complete -p velmora-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
  run() { COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}; COMPREPLY=(); "$fn"; echo "${COMPREPLY[*]}"; }
  # The words as given, one of them the word being completed (the last).
  words() { COMP_WORDS=("$@"); run; }
  # A line typed up to the cursor, split as bash splits it for a completion: at blanks, and
  # with "=" a word of its own (COMP_WORDBREAKS holds it), so --format=j is "--format" "=" "j".
  line() {
    local text=$1 word="" c i
    COMP_WORDS=()
    for (( i = 0; i < ${#text}; i++ )); do
      c=${text:i:1}
      if [[ $c == " " || $c == "=" ]]; then
        [[ -n $word ]] && COMP_WORDS+=("$word")
        [[ $c == "=" ]] && COMP_WORDS+=("=")
        word=""
      else
        word+=$c
      fi
    done
    if [[ -n $word ]]; then COMP_WORDS+=("$word"); elif [[ $text == *" " ]]; then COMP_WORDS+=(""); fi
    run
  }
  expect() { [[ "$2" == "$3" ]] || { echo "$1: got \"$2\", expected \"$3\""; exit 1; }; }

  commands=$(words velmora-cli "")
  for c in record search disks export check settings set ls du copies missing copy import; do
    [[ " $commands " == *" $c "* ]] || { echo "commands: $commands (no $c)"; exit 1; }
  done
  options=$(words velmora-cli record /tmp --)
  for o in --disk --comment --update --quiet --wait --catalogue; do
    [[ " $options " == *" $o "* ]] || { echo "record options: $options (no $o)"; exit 1; }
  done
  checks=$(words velmora-cli check --)
  [[ " $checks " == *" --compact "* ]] || { echo "check options: $checks (no --compact)"; exit 1; }
  expect "search --by" "$(words velmora-cli search --by "")" "name disk comment path"
  expect "disks --format" "$(words velmora-cli disks --format "")" "text tsv json"
  expect "settings --format" "$(words velmora-cli settings --format "")" "text tsv json"
  # --format takes other words with export and import, whichever side of the command it is.
  expect "export --format" "$(words velmora-cli export --format "")" "text csv json"
  expect "import --format=" "$(line "velmora-cli import --format=")" "csv json"
  expect "import --format after --catalogue" \
         "$(line "velmora-cli --catalogue c.mdb import --format j")" "json"
  expect "copy takes no --catalogue" "$(words velmora-cli copy --)" "--help --version"
  expect "the options before a command" "$(words velmora-cli --)" "--catalogue --help --version"
  expect "search --lo" "$(words velmora-cli search --lo)" "--long"
  expect "disks --l" "$(words velmora-cli disks --l)" "--long"
  expect "missing --l" "$(words velmora-cli missing A B --l)" "--long"
  expect "ls --sort" "$(words velmora-cli ls Photos --sort "")" "name size"
  expect "du --sort=s" "$(line "velmora-cli du Photos --sort=s")" "size"
  expect "du --m" "$(words velmora-cli du Photos --m)" "--max-depth"
  expect "copies --" "$(words velmora-cli copies --)" "--catalogue --help --version --format"
  # A disk named with its folder, split by bash at the ":" (COMP_WORDBREAKS holds it too).
  expect "ls DISK:PATH --f" "$(words velmora-cli ls Photos : /media/usb --f)" "--format"
  expect "a value of --max-depth is free" "$(words velmora-cli du Photos --max-depth "")" ""
  expect "the name of a setting" "$(words velmora-cli set "")" "every-file hidden-files"
  expect "the name of a setting begun" "$(words velmora-cli set h)" "hidden-files"
  expect "the value of a setting" "$(words velmora-cli set every-file "")" "on off"
  expect "the value of a setting after --catalogue" \
         "$(line "velmora-cli set --catalogue c.mdb hidden-files o")" "on off"
  expect "the value of a setting after --catalogue=" \
         "$(line "velmora-cli --catalogue=c.mdb set every-file o")" "on off"
  expect "nothing after the value" "$(words velmora-cli set every-file on "")" ""

  # --name=VALUE as bash splits it, and whole (where "=" is no word break).
  expect "search --format=" "$(line "velmora-cli search --format=")" "text tsv json"
  expect "search --format=j" "$(line "velmora-cli search --format=j")" "json"
  expect "search --by=d" "$(line "velmora-cli search --by=d")" "disk"
  expect "whole --format=t" "$(words velmora-cli search --format=t)" "--format=text --format=tsv"
  expect "a value is no command" "$(line "velmora-cli --disk=record --")" "$(words velmora-cli --)"
  # A value given with "=" is not taken for the command, nor is the word after it.
  expect "command after --catalogue=" "$(line "velmora-cli --catalogue=c.mdb search --f")" "--format"
  expect "command after --format=" "$(line "velmora-cli --format=json disks --f")" "--format"
  expect "command after --by value" "$(line "velmora-cli --by name search --")" \
         "$(words velmora-cli search --)"
  expect "a flag takes no value" "$(line "velmora-cli record --quiet=")" ""
  expect "free text is not completed" "$(line "velmora-cli record --disk=")" ""
  cd "$(mktemp -d)"
  touch cat.mdb
  expect "--catalogue=FILE" "$(line "velmora-cli --catalogue=ca")" "cat.mdb"
  expect "--catalogue FILE" "$(line "velmora-cli --catalogue ca")" "cat.mdb"
  rm cat.mdb
  cd - >/dev/null

  # The table agrees with the program: for each command, the long options its help lists,
  # whether each takes a value, and the words it takes.
  for c in record search disks export check settings set ls du copies missing copy import; do
    fromHelp=$("$program" "$c" --help | sed -n "s/^  \(-., \)\?\(--[a-z-]*\)\( [^ ]*\)\?  .*/\2\3/p" |
      while read -r name value; do
        case $value in
          "") value=- ;;
          *"|"*) ;;
          *) value=some ;;
        esac
        echo "$name $value"
      done | sort)
    fromTable=$(for o in $(_velmora_cli_options_of "$c"); do
        value=$(_velmora_cli_value "$o" "$c")
        case $value in -|*"|"*) ;; *) value=some ;; esac
        echo "$o $value"
      done | sort)
    expect "options of $c (help, then table)" "$fromHelp" "$fromTable"
  done
  echo "the completion loads and completes"
' completion-test "$file" "$program"

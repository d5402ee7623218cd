# bash completion for velmora-cli                                 -*- shell-script -*-

# The one table of velmora-cli's long options, one a line: the option, the commands it goes
# with (a comma-separated list, "all", or "all-" and the commands it does not go with) and what
# its value is: "-" for none, "file", "directory", "text" (nothing to offer), or the words it
# takes, separated by "|". An option whose words differ by command has a line for each.
_velmora_cli_options='
--catalogue all-copy file
--help all -
--version all -
--disk record text
--comment record text
--update record -
--dry-run record -
--prune record -
--quiet record -
--wait record text
--compact check -
--by search name|disk|comment|path
--on search text
--larger-than search text
--smaller-than search text
--newer-than search text
--older-than search text
--long search,disks,missing -
--sort ls,du name|size
--max-depth du text
--format search,disks,settings,ls,du,copies,missing text|tsv|json
--format export text|csv|json
--format import csv|json
'

# Whether a line's commands take in a command ("" for none yet: those of "all" only).
_velmora_cli_goes_with()
{
    local commands=$1 command=$2
    if [[ $commands == all ]]; then
        return 0
    elif [[ $commands == all-* ]]; then
        [[ -z $command || ,${commands#all-}, != *,"$command",* ]]
    else
        [[ -n $command && ,$commands, == *,"$command",* ]]
    fi
}

# The value of an option from the table ("-" for an option that takes none) for a command
# (the option's first line when none is given); nothing for a word that is not an option.
_velmora_cli_value()
{
    local name commands value
    while read -r name commands value; do
        if [[ $name == "$1" ]] && { [[ -z ${2-} ]] || _velmora_cli_goes_with "$commands" "$2"; }; then
            printf '%s\n' "$value"
            return
        fi
    done <<< "$_velmora_cli_options"
}

# The options that go with a command ("" for none yet: the options of every command).
_velmora_cli_options_of()
{
    local name commands value list=""
    while read -r name commands value; do
        [[ -n $name ]] || continue
        if _velmora_cli_goes_with "$commands" "$1" && [[ " $list " != *" $name "* ]]; then
            list+=" $name"
        fi
    done <<< "$_velmora_cli_options"
    printf '%s\n' "$list"
}

# The command: the first word before the one being completed that is neither an option nor an
# option's value, after its index in COMP_WORDS; nothing when there is none yet.
_velmora_cli_command()
{
    local i word value
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        case $word in
            --*=*) ;;
            -*)
                value=$(_velmora_cli_value "$word")
                if [[ -n $value && $value != - ]]; then
                    # --name VALUE, or --name = VALUE as bash splits --name=VALUE
                    if [[ ${COMP_WORDS[i+1]-} == = ]]; then
                        (( i += 2 ))
                    else
                        (( i++ ))
                    fi
                fi
                ;;
            *) printf '%s %s\n' "$i" "$word"; return ;;
        esac
    done
}

# Completes the value of an option whose value is of that kind, from the text typed so far.
_velmora_cli_complete_value()
{
    local value=$1 typed=$2
    case $value in
        file) COMPREPLY=($(compgen -f -- "$typed")) ;;
        directory) COMPREPLY=($(compgen -d -- "$typed")) ;;
        text|-) COMPREPLY=() ;;
        *) COMPREPLY=($(compgen -W "${value//|/ }" -- "$typed")) ;;
    esac
}

_velmora_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local value command="" at=0 i word
    COMPREPLY=()
    read -r at command <<< "$(_velmora_cli_command)"

    # An option's value, given as --name VALUE or --name=VALUE. bash splits "--name=VALUE"
    # into "--name", "=" and "VALUE" (COMP_WORDBREAKS holds "="), and the reply takes the
    # place of what follows the "="; where "=" is not a word break the word stays whole.
    if [[ $cur == --*=* ]]; then
        value=$(_velmora_cli_value "${cur%%=*}" "$command")
        if [[ -n $value && $value != - ]]; then
            _velmora_cli_complete_value "$value" "${cur#*=}"
            local i
            for i in "${!COMPREPLY[@]}"; do
                COMPREPLY[i]=${cur%%=*}=${COMPREPLY[i]}
            done
        fi
        return
    fi
    if [[ $cur == = ]]; then
        value=$(_velmora_cli_value "$prev" "$command")
        [[ -n $value && $value != - ]] && _velmora_cli_complete_value "$value" ""
        return
    fi
    if [[ $prev == = ]] && (( COMP_CWORD >= 2 )); then
        value=$(_velmora_cli_value "${COMP_WORDS[COMP_CWORD-2]}" "$command")
        [[ -n $value && $value != - ]] && _velmora_cli_complete_value "$value" "$cur"
        return
    fi
    value=$(_velmora_cli_value "$prev" "$command")
    if [[ -n $value && $value != - ]]; then
        _velmora_cli_complete_value "$value" "$cur"
        return
    fi

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_velmora_cli_options_of "")" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "record search disks export check settings set ls du copies missing copy import" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_velmora_cli_options_of "$command")" -- "$cur"))
        return
    fi
    case $command in
        record) COMPREPLY=($(compgen -d -- "$cur")) ;;
        export|import|copy) COMPREPLY=($(compgen -f -- "$cur")) ;;
        set)
            # set NAME on|off: the words after the command, options and their values aside.
            local given=0
            for (( i = at + 1; i < COMP_CWORD; i++ )); do
                word=${COMP_WORDS[i]}
                case $word in
                    --*=*) ;;
                    -*)
                        value=$(_velmora_cli_value "$word")
                        if [[ -n $value && $value != - ]]; then
                            if [[ ${COMP_WORDS[i+1]-} == = ]]; then
                                (( i += 2 ))
                            else
                                (( i++ ))
                            fi
                        fi
                        ;;
                    =) ;;
                    *) (( given++ )) ;;
                esac
            done
            case $given in
                0) COMPREPLY=($(compgen -W "every-file hidden-files" -- "$cur")) ;;
                1) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
            esac
            ;;
    esac
}
complete -o filenames -F _velmora_cli velmora-cli

# bash completion for velmora-cli                                 -*- shell-script -*-

_velmora_cli()
{
    local cur prev words cword
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    local commands="record search disks export check"
    local common="--catalogue --help --version"

    # The command: the first word that is neither an option nor an option's value.
    local command="" i word
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        case $word in
            --catalogue|--disk|--comment|--by|--format) (( i++ )) ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case $prev in
        --catalogue)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --by)
            COMPREPLY=($(compgen -W "name disk comment" -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W "text tsv json" -- "$cur"))
            return ;;
        --disk|--comment)
            return ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$common" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
        record) options="--disk --comment --update --quiet" ;;
        search) options="--by --format" ;;
        disks) options="--format" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
        return
    fi
    case $command in
        record) COMPREPLY=($(compgen -d -- "$cur")) ;;
        export) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -o filenames -F _velmora_cli velmora-cli

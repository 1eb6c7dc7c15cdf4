# bash completion for tilebeat

_tilebeat()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
        --resources) COMPREPLY=($(compgen -d -- "$current")); return ;;
        --audio) COMPREPLY=($(compgen -W "auto jack device null" -- "$current")); return ;;
        --connect) COMPREPLY=($(compgen -W "playback none" -- "$current")); return ;;
        -o) COMPREPLY=($(compgen -f -X '!*.wav' -- "$current")); return ;;
        --loop | --tempo | --volume) return ;;
    esac
    local options="--resources --audio --connect --help --version"
    case ${COMP_WORDS[1]} in
        list) options="--resources --help" ;;
        render) options="--loop --tempo --volume --resources -o --help" ;;
        *) [ "$COMP_CWORD" -eq 1 ] && options="list render $options" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$current"))
}
complete -F _tilebeat tilebeat

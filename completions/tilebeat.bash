# bash completion for tilebeat

_tilebeat()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
        --resources | --loops) COMPREPLY=($(compgen -d -- "$current")); return ;;
        --audio) COMPREPLY=($(compgen -W "auto jack pipewire device null" -- "$current")); return ;;
        --connect) COMPREPLY=($(compgen -W "playback none" -- "$current")); return ;;
        -o) COMPREPLY=($(compgen -f -X '!*.wav' -- "$current")); return ;;
        --loop | --tempo | --volume) return ;;
    esac
    local options="--resources --audio --connect --help --version"
    case ${COMP_WORDS[1]} in
        list) options="--loops --resources --help" ;;
        render) options="--loop --tempo --volume --loops --resources -o --help" ;;
        *) [ "$COMP_CWORD" -eq 1 ] && options="list render $options" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$current"))
}
complete -F _tilebeat tilebeat

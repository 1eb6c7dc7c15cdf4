# bash completion for tilebeat

_tilebeat()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    # Bash splits "--audio=jack" at the equals sign, which then stands for the space before the value.
    if [ "$current" = "=" ]; then
        current=""
    elif [ "$previous" = "=" ]; then
        previous=${COMP_WORDS[COMP_CWORD-2]}
    fi
    case $previous in
        --resources | --loops) COMPREPLY=($(compgen -d -- "$current")); return ;;
        --audio) COMPREPLY=($(compgen -W "auto jack pipewire device null" -- "$current")); return ;;
        --connect) COMPREPLY=($(compgen -W "playback none" -- "$current")); return ;;
        --quantize) COMPREPLY=($(compgen -W "off beat bar" -- "$current")); return ;;
        -o) COMPREPLY=($(compgen -f -X '!*.wav' -- "$current")); return ;;
        --loop | --tempo | --bpm | --volume) return ;;
    esac
    local options="--resources --audio --connect --quantize --help --version" folders=()
    case ${COMP_WORDS[1]} in
        list) options="--long --loops --resources --help" ;;
        render) options="--loop --tempo --bpm --volume --loops --resources -o --help" ;;
        *)
            [ "$COMP_CWORD" -eq 1 ] && options="list render $options"
            # The loop folder, once its name is begun: a bare Tab offers the commands and options.
            [ -n "$current" ] && [ "${current#-}" = "$current" ] && folders=($(compgen -d -- "$current"))
            ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$current") "${folders[@]}")
}
complete -o filenames -F _tilebeat tilebeat

# fish completion for tilebeat

complete -c tilebeat -f
complete -c tilebeat -n __fish_use_subcommand -a list -d 'Print the loops in loop order'
complete -c tilebeat -n __fish_use_subcommand -a render -d 'Play one loop into a WAV file'
complete -c tilebeat -n '__fish_use_subcommand; and test -n (commandline -ct)' -a '(__fish_complete_directories (commandline -ct) "Loop folder")'
complete -c tilebeat -n '__fish_seen_subcommand_from list' -l long -d "Print each loop's tempo, beats, the tempo's source and play mode"
complete -c tilebeat -n '__fish_seen_subcommand_from list render' -l loops -x -a '(__fish_complete_directories)' -d 'A folder of your own loops'
complete -c tilebeat -l resources -x -a '(__fish_complete_directories)' -d 'The loops, tile images and layouts'
complete -c tilebeat -s h -l help -d 'Print the usage'
complete -c tilebeat -n __fish_use_subcommand -l version -d 'Print the version and the licence'
complete -c tilebeat -n '__fish_use_subcommand' -l audio -x -a 'auto jack pipewire device null' -d 'Where the sound goes'
complete -c tilebeat -n '__fish_use_subcommand' -l connect -x -a 'playback none' -d 'What the JACK ports connect to'
complete -c tilebeat -n '__fish_use_subcommand' -l quantize -x -a 'off beat bar' -d 'Where a tap starts while a loop plays'
complete -c tilebeat -n '__fish_seen_subcommand_from render' -l loop -x -d 'The loop to play, from 0'
complete -c tilebeat -n '__fish_seen_subcommand_from render' -l tempo -x -d 'The rate, above 0'
complete -c tilebeat -n '__fish_seen_subcommand_from render' -l bpm -x -d "The session tempo, over the loop's own"
complete -c tilebeat -n '__fish_seen_subcommand_from render' -l volume -x -d 'The gain, from 0'
complete -c tilebeat -n '__fish_seen_subcommand_from render' -s o -r -F -d 'The WAV file to write'

#pragma once

#include "app/CommandLine.h"
#include "app/LoopSource.h"

namespace tilebeat {

// `tilebeat list`: prints the loops of `loops` in loop order, one a line, by file name. With --long, each
// name is followed, tab-separated, by the loop's tempo in BPM with one decimal, its length in beats, where
// the tempo came from, and its play mode, a tempo and play mode set for the loop first (in the user's loop
// settings); the loops are decoded for it on every core. Returns the exit
// status: a loop that cannot be decoded still has its line, with "-" for what it does not know, and fails
// the command.
int listLoops(const LoopSource&, const CommandLine&);

} // namespace tilebeat

#pragma once

#include "app/CommandLine.h"
#include "app/LoopSource.h"

namespace tilebeat {

// `tilebeat render`: plays one loop of `loops` once through the audio graph, as fast as the machine can, and
// writes what the engine's output carried, from the play's first frame to its last, to a 32-bit float stereo
// WAV file. Returns the exit status; a failure prints one line and leaves no file behind.
int renderLoop(const LoopSource&, const CommandLine&);

} // namespace tilebeat

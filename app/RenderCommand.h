#pragma once

#include "app/CommandLine.h"
#include "platform/linux/ResourceDirectory.h"

namespace tilebeat {

// `tilebeat render`: plays one loop once through the audio graph, as fast as the machine can, and writes
// what the engine's output carried, from the play's first frame to its last, to a 32-bit float stereo
// WAV file. Returns the exit status; a failure prints one line and leaves no file behind.
int renderLoop(const ResourceDirectory&, const CommandLine&);

} // namespace tilebeat

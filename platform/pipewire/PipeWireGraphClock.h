#pragma once

namespace tilebeat {

// How the PipeWire daemon runs its graph when no stream asks otherwise, from its "settings" metadata:
// its rate ("clock.rate") and its quantum ("clock.quantum"), each 0 when the daemon does not say.
struct PipeWireGraphClock {
    // A stream at this rate is not converted on its way to the graph, which saves the converter's delay.
    unsigned rate = 0;
    // Frames a cycle: a stream that asks for a longer latency makes every client's cycles longer.
    unsigned quantum = 0;
};

// Asked on a connection of its own that waits at most a second.
PipeWireGraphClock pipeWireGraphClock();

} // namespace tilebeat

#pragma once

namespace tilebeat {

// The rate the PipeWire daemon runs its graph at ("clock.rate" of its "settings" metadata), asked on
// a connection of its own that waits at most a second; 0 when the daemon does not say. A stream at
// this rate is not converted on its way to the graph, which saves the converter's delay.
unsigned pipeWireGraphRate();

} // namespace tilebeat

#pragma once

namespace tilebeat {

// Where the engine's sound goes, as the command line chooses it.
enum class AudioOutputChoice {
    Automatic, // JACK, else PipeWire, else the default device, else a silent clock-paced output
    Jack,
    PipeWire,
    Device,
    Null,
};

} // namespace tilebeat

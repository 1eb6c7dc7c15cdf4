#pragma once

#include "platform/sound/OutputConnection.h"

#include <string>

namespace tilebeat {

// How the output shows itself to the sound server: the name of its client (the JACK client, the PipeWire
// nodes) and what becomes of its ports.
struct OutputClient {
    std::string name = "tilebeat";
    OutputConnection connection = OutputConnection::Playback;
};

} // namespace tilebeat

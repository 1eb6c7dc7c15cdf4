#pragma once

#include "platform/sound/InterAppAudio.h"

#include <string>

namespace tilebeat {

// The sender port on JACK stands for the JACK client's two output ports, which carry the audio engine's
// output already; the controller names the ports after it when it starts. JACK has no component
// descriptions: a port is known by its name.
struct JackSenderPort final : AudioSenderPort {
    explicit JackSenderPort(std::string portName)
        : name(std::move(portName))
    {
    }

    std::string name;
};

} // namespace tilebeat

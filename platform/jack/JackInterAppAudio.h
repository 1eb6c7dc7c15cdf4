#pragma once

// The inter-app audio service on JACK: makes the controller (the process's JACK client) and the sender
// port (the client's output ports). JACK has no accounts, so the API key is not needed and not kept.

#include "platform/sound/InterAppAudio.h"

namespace tilebeat {

class JackInterAppAudio final : public InterAppAudio {
public:
    std::shared_ptr<InterAppAudioController> makeController(std::string_view apiKey) override;
    // The JACK client's output ports carry the engine's output already, so `unit` needs no tap; JACK shows
    // one name for a port, so the title and the description are not used.
    std::shared_ptr<AudioSenderPort> makeSenderPort(std::string_view name, std::string_view title,
        const AudioComponentDescription&, AudioOutputUnit& unit) override;
    std::shared_ptr<Trigger> makeSystemTrigger(SystemTriggerType, std::function<void()> action) override;
};

} // namespace tilebeat

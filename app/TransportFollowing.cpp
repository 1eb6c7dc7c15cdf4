#include "app/TransportFollowing.h"

#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

void letTransportSeePlayback(AudioViewModel& model)
{
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    if (auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger))
        trigger->setSoundingCheck([&model] { return model.firstPlayingIndex().has_value(); });
}

} // namespace tilebeat

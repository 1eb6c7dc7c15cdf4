#include "controls/TransportFollowing.h"

#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

void letTransportSeePlayback(AudioViewModel& model)
{
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger);
    if (!trigger)
        return;
    trigger->setSoundingCheck([&model] { return model.firstPlayingIndex().has_value(); });
    // What the toggle would play: the current loop, when nothing sounds.
    trigger->setStartingPlayer([&model]() -> PlayerNode* {
        auto index = model.currentPlayerIndex;
        if (model.firstPlayingIndex() || index < 0
            || index >= static_cast<std::int64_t>(model.players.size()))
            return nullptr;
        return model.players[static_cast<std::size_t>(index)].get();
    });
}

} // namespace tilebeat

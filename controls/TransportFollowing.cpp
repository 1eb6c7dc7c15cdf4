#include "controls/TransportFollowing.h"

#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

void letTransportSeePlayback(LoopControls& controls)
{
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(controls.loops().transportTrigger);
    if (!trigger)
        return;
    trigger->setSoundingCheck([&controls] { return controls.isPlaying(); });
    // What the toggle would play: the current loop, when nothing sounds.
    trigger->setStartingPlayer([&controls]() -> std::shared_ptr<PlayerNode> {
        auto loop = controls.loopToResume();
        if (controls.isPlaying() || !loop)
            return nullptr;
        return controls.tilePlayers()[*loop];
    });
}

} // namespace tilebeat

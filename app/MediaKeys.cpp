/*
 * Connects the desktop's media controls to the main screen through callbacks that read the model
 * each time they are called. They hold the screen and its model by reference, so both must outlive
 * the player.
 */
#include "app/MediaKeys.h"

#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

MediaKeys::MediaKeys(ViewController& mainScreen)
{
    auto& model = *mainScreen.audioViewModel;
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger);
    // With any other kind of trigger m_player stays null and no media controls are offered.
    if (!trigger)
        return;
    m_player = std::make_unique<MprisMediaPlayer>(MediaControls {
        .toggle = [trigger] { trigger->fire(); },
        .stop = [&mainScreen] { mainScreen.stopButtonPressed(); },
        .isPlaying = [&model] { return model.firstPlayingIndex().has_value(); },
        .reportsPlaying = [trigger] { return trigger->state() == 1; },
        .currentLoopFileName = [&model]() -> std::optional<std::string> {
            auto index = model.currentPlayerIndex;
            // Tested before the cast, which would turn a negative index into a huge one.
            if (index < 0 || index >= static_cast<std::int64_t>(model.loopFileNames.size()))
                return std::nullopt;
            return model.loopFileNames[static_cast<std::size_t>(index)];
        },
    });
    trigger->addStateListener([player = m_player.get()] { player->playbackChanged(); });
}

} // namespace tilebeat

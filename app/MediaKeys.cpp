#include "app/MediaKeys.h"

#include "engine/LoopOrder.h"
#include "platform/Bundle.h"
#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

namespace {

// Loop n is the n-th mp3 of the bundle in loop order, as the loop engine loaded them.
std::optional<std::string> loopFileName(std::int64_t index)
{
    auto urls = Bundle::shared().urlsForResourcesWithExtension("mp3");
    if (!urls || index < 0 || index >= static_cast<std::int64_t>(urls->size()))
        return std::nullopt;
    sortInLoopOrder(*urls);
    return (*urls)[index].lastPathComponent();
}

} // namespace

MediaKeys::MediaKeys(ViewController& mainScreen)
{
    auto& model = *mainScreen.audioViewModel;
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger);
    if (!trigger)
        return;
    m_player = std::make_unique<MprisMediaPlayer>(MediaControls {
        .toggle = [trigger] { trigger->fire(); },
        .stop = [&mainScreen] { mainScreen.stopButtonPressed(); },
        .isPlaying = [&model] { return model.firstPlayingIndex().has_value(); },
        .reportsPlaying = [trigger] { return trigger->state() == 1; },
        .currentLoopFileName = [&model] { return loopFileName(model.currentPlayerIndex); },
    });
    trigger->addStateListener([player = m_player.get()] { player->playbackChanged(); });
}

} // namespace tilebeat

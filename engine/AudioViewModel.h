#pragma once

#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/sound/AudioGraph.h"
#include "platform/sound/InterAppAudio.h"
#include "platform/ui/Slider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

// The loop engine: one file player and one time-pitch node per bundled loop, all summed by one mixer
// on the audio engine's output. A loop is its position in loop order, counted from 0.
// Used on the main thread only; the outside events it answers (the remote play/stop trigger, the
// inter-app connection, audio-session interruptions) are carried over to the main thread before they
// touch it. The sliders are not owned and must outlive the model, and the model must outlive the
// inter-app controller, which keeps observing it: both live until the process ends.
class AudioViewModel final : public KeyValueObserver {
public:
    // The user-defaults key of the loop last played: "s" followed by its index in decimal.
    static constexpr const char* activeLoopKey = "fileNameActive";

    // Builds the loop bank from the main bundle's mp3 files and starts the audio engine; every loop
    // takes the sliders' current volume and rate. Then registers the remote play/stop trigger with
    // `audiobusController`, which must exist, observes its connection, and observes interruptions.
    AudioViewModel(Slider& tempoSlider, Slider& volumeSlider);

    AudioViewModel(const AudioViewModel&) = delete;
    AudioViewModel& operator=(const AudioViewModel&) = delete;

    // Stops every loop, then plays loop `index` once from its beginning.
    // Precondition: 0 <= index < players.size().
    void playLoop(std::int64_t index);
    // Stops every loop. The remembered loop stays.
    void stopAllLoops();
    // The first loop that plays, if any.
    std::optional<std::int64_t> firstPlayingIndex() const;

    // In the background, a loss of the inter-app connection stops the audio engine.
    void observeValueForKeyPath(std::string_view keyPath, const void* object, void* context) override;

    // Both lists are filled once, by construction; entry i of each is loop i.
    std::vector<std::shared_ptr<PlayerNode>> players;
    std::vector<std::shared_ptr<TimePitchNode>> timePitches;
    // What the desktop shows of each loop (screen readers, media keys): its file name.
    std::vector<std::string> loopFileNames;
    std::shared_ptr<Trigger> transportTrigger;
    // The loop that a remote play plays; -1 for none. Written by the loop grid.
    std::int64_t currentPlayerIndex = -1;
    // Told on the main thread when a loop reaches the end of its file by itself.
    std::vector<std::function<void(std::int64_t index)>> loopEndListeners;

private:
    void loadPlayers();
    void connectAndStart();
    void startEngine();
    void stopEveryPlayer();
    // The bookkeeping of a loop that started: the log line, the trigger's state, the remembered loop.
    void notePlaying(std::int64_t index);
    void handlePlayEvent(std::int64_t index, PlayEvent);

    void setupTransportTrigger();
    // Called on the main thread for the outside events.
    void handleTransportTrigger();
    void handleConnectionChange();
    void handleInterruption(const Notification&);
    void playCurrentLoop();
    bool isValidIndex(std::int64_t index) const;
    // Runs `action` on the main thread, if the model still exists then.
    static void onMainThread(std::weak_ptr<AudioViewModel*>, std::function<void(AudioViewModel&)> action);

    std::shared_ptr<MixerNode> m_mixer;
    Slider* m_tempoSlider = nullptr;
    Slider* m_volumeSlider = nullptr;
    // Only its address is used: it marks the model's own observation of the connection state.
    std::int64_t m_audiobusConnectedChanged = 0;
    // The model as the outside events' actions see it: they hold it weakly, as each of them may run
    // after the model is gone, and find it expired then.
    std::shared_ptr<AudioViewModel*> m_self = std::make_shared<AudioViewModel*>(this);
};

} // namespace tilebeat

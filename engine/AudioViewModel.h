#pragma once

#include "platform/AudioGraph.h"
#include "platform/InterAppAudio.h"
#include "platform/Slider.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

// The loop engine: one file player and one time-pitch node per bundled loop, all summed by one mixer
// on the audio engine's output. A loop is its position in loop order, counted from 0.
// Used on the main thread only. The sliders are not owned and must outlive the model.
class AudioViewModel {
public:
    // Builds the loop bank from the main bundle's mp3 files and starts the audio engine; every loop
    // takes the sliders' current volume and rate.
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

    // Both lists are filled once, by construction; entry i of each is loop i.
    std::vector<std::shared_ptr<PlayerNode>> players;
    std::vector<std::shared_ptr<TimePitchNode>> timePitches;
    std::shared_ptr<Trigger> transportTrigger;
    // The loop that a remote play plays; -1 for none. Written by the loop grid.
    std::int64_t currentPlayerIndex = -1;

private:
    void loadPlayers();
    void connectAndStart();
    void startEngine();
    void stopEveryPlayer();

    std::shared_ptr<MixerNode> m_mixer;
    Slider* m_tempoSlider = nullptr;
    Slider* m_volumeSlider = nullptr;
    // Only its address is used: it marks the model's own observation of the connection state.
    std::int64_t m_audiobusConnectedChanged = 0;
};

} // namespace tilebeat

#pragma once

#include "platform/audio/engine/Voice.h"
#include "platform/audio/files/DecodedAudio.h"
#include "platform/audio/stretch/LoopHead.h"
#include "platform/sound/AudioGraph.h"

#include <functional>
#include <memory>

namespace tilebeat {

class LoopAudio;
class LoopFile;
class PlayCommands;

// Plays a whole file held in memory, through the loop's voice; keeps the loop's pre-stretched heads.
// Main thread, but for `prepared`, `voice` and `heads`.
class FilePlayer final : public PlayerNode {
public:
    FilePlayer(PlayCommands&, std::shared_ptr<LoopFile>);

    // For the plays asked for from now on.
    void setRepetition(Repetition repetition) override { m_voice.setRepeats(repetition == Repetition::On); }
    // The whole file is always in memory, as it is short.
    void setBuffering(Buffering) override { }
    void prepare() override;
    void setVolume(double gain) override { m_voice.setVolume(static_cast<float>(gain)); }
    void play(double startSeconds, double endSeconds) override;
    void stop() override;
    bool isPlaying() const override { return m_voice.isPlaying(); }
    bool isWaiting() const override { return m_voice.isWaiting(); }
    void stopOnGrid() override;
    bool isStopWaiting() const override { return m_voice.isStopWaiting(); }
    void cancelStopOnGrid() override;
    void setBeats(double beats) override { m_voice.setBeats(beats); }
    std::optional<double> playedFraction() const override;
    void setPlayEventHandler(std::function<void(PlayEvent)> handler) override
    {
        m_eventHandler = std::move(handler);
    }
    // A loop whose frames could not be converted for the output's rate has none, and lasts 0 seconds.
    double duration() override
    {
        auto& decoded = audio();
        return decoded.sampleRate > 0 ? static_cast<double>(decoded.frameCount()) / decoded.sampleRate : 0;
    }

    // The loop's frames at the output's rate, waited for; none when they could not be converted.
    const DecodedAudio& audio();
    // Any thread: the loop's frames once they are ready, else null.
    const DecodedAudio* prepared() const;
    LoopAudio& loopAudio();
    Voice& voice() { return m_voice; }
    const Voice& voice() const { return m_voice; }
    LoopHeads& heads() { return m_heads; }
    // Frames rendered by the current play, as the audio thread last published them.
    std::size_t renderedFrames() const { return m_voice.renderedFrames(); }
    void tell(PlayEvent event) const
    {
        if (m_eventHandler)
            m_eventHandler(event);
    }

private:
    PlayCommands& m_commands;
    std::shared_ptr<LoopFile> m_file;
    Voice m_voice;
    LoopHeads m_heads;
    std::function<void(PlayEvent)> m_eventHandler;
};

} // namespace tilebeat

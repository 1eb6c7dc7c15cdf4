#pragma once

#include "platform/sound/AudioGraph.h"

#include <memory>

namespace tilebeat {

class FilePlayer;
class PlayCommands;

// Changes the rate of its player's loop without changing its pitch: the rate lives in the loop's voice,
// which the audio thread reads at each cycle.
class TimePitch final : public TimePitchNode {
public:
    // FIXME: Only a pitch of 0 cents is supported; the stretcher keeps the recorded pitch.
    TimePitch(PlayCommands&, std::shared_ptr<FilePlayer>, double rate);

    void setRate(double rate) override;
    // The rate alone, for a change of many loops that the engine follows once.
    void setRateUntold(double rate);
    double rate() const override;

    FilePlayer& player() const { return *m_player; }
    const std::shared_ptr<FilePlayer>& sharedPlayer() const { return m_player; }

private:
    PlayCommands& m_commands;
    std::shared_ptr<FilePlayer> m_player;
};

} // namespace tilebeat

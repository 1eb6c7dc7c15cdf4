/*
 * Sets and reads the rate on the player's voice, keeping none of its own, and reports later
 * changes to the engine.
 */
#include "platform/audio/engine/TimePitch.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/PlayCommands.h"

#include <algorithm>

namespace tilebeat {

TimePitch::TimePitch(PlayCommands& commands, std::shared_ptr<FilePlayer> player, double rate)
    : m_commands(commands)
    , m_player(std::move(player))
{
    setRateUntold(rate);
}

void TimePitch::setRate(double rate)
{
    setRateUntold(rate);
    // Told last, so that rateChanged finds the clamped rate already on the voice.
    m_commands.rateChanged(*m_player);
}

void TimePitch::setRateUntold(double rate)
{
    m_player->voice().setRate(std::clamp(rate, minimumRate, maximumRate));
}

double TimePitch::rate() const
{
    return m_player->voice().rate();
}

} // namespace tilebeat

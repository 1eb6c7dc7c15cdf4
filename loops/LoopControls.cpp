#include "loops/LoopControls.h"

#include "platform/sound/AudioGraph.h"

namespace tilebeat {

LoopControls::LoopControls(AudioViewModel& model, Range tempo, Range volume)
    : m_model(model)
    , m_tempoRange(tempo)
    , m_volumeRange(volume)
{
    // A play from any source (a click, the transport, an interruption's end, the audio thread) lights
    // its tile.
    m_model.loopStarted = [this] { tell(m_litTileListeners); };
}

void LoopControls::tell(const std::vector<std::function<void()>>& listeners)
{
    for (const auto& listener : listeners)
        listener();
}

void LoopControls::playTile(std::size_t tile)
{
    if (tile >= tileCount() || !AudioEngine::shared().isRunning())
        return;
    m_model.playLoop(static_cast<std::int64_t>(tile));
}

void LoopControls::stop()
{
    darkenLitTile();
    m_model.stopAllLoops();
}

void LoopControls::showStoppedOnAudioThread()
{
    darkenLitTile();
    m_model.noteAllStopped();
}

void LoopControls::darkenLitTile()
{
    m_model.forgetLitLoop();
    tell(m_litTileListeners);
}

std::optional<std::size_t> LoopControls::loopToResume() const
{
    auto index = m_model.currentPlayerIndex;
    if (index < 0 || index >= static_cast<std::int64_t>(tileCount()))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void LoopControls::setTempo(float rate)
{
    if (rate == m_model.rate())
        return;
    m_model.setRate(rate);
    tell(m_tempoListeners);
}

void LoopControls::setVolume(float gain)
{
    if (gain == m_model.volume())
        return;
    m_model.setVolume(gain);
    tell(m_volumeListeners);
}

void LoopControls::openLoopFolder(const std::string& folder)
{
    m_model.openLoopFolder(folder);
    tilesChanged();
}

void LoopControls::openLoopFiles(std::vector<Url> files)
{
    m_model.openLoopFiles(std::move(files));
    tilesChanged();
}

void LoopControls::openBundledLoops()
{
    m_model.openBundledLoops();
    tilesChanged();
}

bool LoopControls::refreshLoops()
{
    if (!m_model.refreshLoops())
        return false;
    tilesChanged();
    return true;
}

void LoopControls::tilesChanged()
{
    tell(m_tilesListeners);
    tell(m_litTileListeners);
}

void LoopControls::addLoopEndListener(std::function<void()> listener)
{
    m_model.loopEndListeners.push_back([listener = std::move(listener)](std::int64_t) { listener(); });
}

} // namespace tilebeat

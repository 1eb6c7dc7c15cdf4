#include "engine/AudioViewModel.h"

#include "engine/LoopOrder.h"
#include "platform/Bundle.h"
#include "platform/FatalError.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <string>

namespace tilebeat {

namespace {

constexpr auto activeLoopKey = "fileNameActive";

} // namespace

AudioViewModel::AudioViewModel(Slider& tempoSlider, Slider& volumeSlider)
    : m_mixer(AudioEngine::shared().makeMixer())
    , m_tempoSlider(&tempoSlider)
    , m_volumeSlider(&volumeSlider)
{
    loadPlayers();
    // FIXME: Set up the remote play/stop trigger, the observation of the inter-app connection and the
    // audio-session interruption observer here, once the inter-app controller exists.
}

void AudioViewModel::loadPlayers()
{
    auto urls = Bundle::shared().urlsForResourcesWithExtension("mp3");
    if (!urls)
        return;
    sortInLoopOrder(*urls);

    auto& engine = AudioEngine::shared();
    for (auto& url : *urls) {
        auto file = engine.openFile(url);
        if (file.isError()) {
            logLine("Unable to create all players!");
            return;
        }
        auto player = engine.makePlayer(std::move(file.value()), FileReopening::FromUrl);
        logLine(url.lastPathComponent());
        auto timePitch = engine.makeTimePitch(player, 1.0, 0.0, 8.0);
        players.push_back(std::move(player));
        timePitches.push_back(std::move(timePitch));
    }
    connectAndStart();
}

void AudioViewModel::connectAndStart()
{
    auto& engine = AudioEngine::shared();
    for (auto& timePitch : timePitches)
        engine.connect(timePitch, m_mixer);
    engine.setOutput(m_mixer);
    startEngine();
}

void AudioViewModel::startEngine()
{
    if (auto error = AudioEngine::shared().start()) {
        logLine(error->message);
        fatalError("", { "AudioViewModel", 127 });
    }
    // The engine runs before the players are prepared, so their decoding happens with it running.
    double volume = m_volumeSlider->value();
    for (auto& player : players) {
        player->setRepetition(Repetition::Off);
        player->setBuffering(Buffering::WholeFile);
        player->prepare();
        player->setVolume(volume);
    }
    double rate = m_tempoSlider->value();
    for (auto& timePitch : timePitches)
        timePitch->setRate(rate);
}

void AudioViewModel::stopEveryPlayer()
{
    for (auto& player : players)
        player->stop();
}

void AudioViewModel::playLoop(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(players.size()))
        fatalError("playLoop: no loop at index " + std::to_string(index));

    stopEveryPlayer();
    players[index]->play(0, 0);

    std::size_t playing = 0;
    for (auto& player : players)
        playing += player->isPlaying() ? 1 : 0;
    logLine("Players playing: " + std::to_string(playing));

    if (transportTrigger)
        transportTrigger->setState(1);
    auto& defaults = UserDefaults::shared();
    defaults.setObject("s" + std::to_string(index), activeLoopKey);
    defaults.synchronize();
}

void AudioViewModel::stopAllLoops()
{
    stopEveryPlayer();
    if (transportTrigger)
        transportTrigger->setState(0);
}

std::optional<std::int64_t> AudioViewModel::firstPlayingIndex() const
{
    for (std::size_t index = 0; index < players.size(); ++index) {
        if (players[index]->isPlaying())
            return static_cast<std::int64_t>(index);
    }
    return std::nullopt;
}

} // namespace tilebeat

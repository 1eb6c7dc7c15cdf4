/*
 * Construction opens the loops in order, gives each one a player and a time-pitch node, joins them
 * in one mixer and starts the engine, and only then registers for outside events. Each outside
 * event posts an action to the main queue, which finds the model through m_self when it runs.
 * Remote toggles and interruptions then either stop the players or go through playCurrentLoop,
 * which starts a stopped engine before handing over to playLoop. Loops started by the audio thread
 * skip playLoop and join it at notePlaying, so both paths leave the same trigger state and
 * remembered loop.
 */
#include "engine/AudioViewModel.h"

#include "audiobus/InterAppAudioSlots.h"
#include "engine/LoopOrder.h"
#include "platform/core/Bundle.h"
#include "platform/core/FatalError.h"
#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "platform/ui/Application.h"

#include <string>

namespace tilebeat {

AudioViewModel::AudioViewModel(Slider& tempoSlider, Slider& volumeSlider)
    : m_mixer(AudioEngine::shared().makeMixer())
    , m_tempoSlider(&tempoSlider)
    , m_volumeSlider(&volumeSlider)
{
    // m_self is set by its default member initializer, so it already exists when loadPlayers hands
    // weak references to it to the play handlers.
    loadPlayers();

    if (!audiobusController)
        fatalError("the loop engine needs the inter-app audio controller, which launch creates");
    audiobusController->setConnectionPanelPosition(0);
    // The address passed here comes back as the context in observeValueForKeyPath, which uses it
    // to recognise this observation.
    audiobusController->addObserver(*this, "connected", &m_audiobusConnectedChanged);
    setupTransportTrigger();
    NotificationCenter::shared().addObserverForName(AVAudioSessionInterruptionNotification,
        [model = std::weak_ptr(m_self)](const Notification& notification) {
            // The notification is captured by value because the action runs later, when the
            // reference given to the observer may no longer hold.
            onMainThread(
                model, [notification](AudioViewModel& self) { self.handleInterruption(notification); });
        });
}

void AudioViewModel::loadPlayers()
{
    // Without a list the bank stays empty, and isValidIndex then rejects every index.
    auto urls = loopFilesInOrder(Bundle::shared());
    if (!urls)
        return;

    auto& engine = AudioEngine::shared();
    for (auto& url : *urls) {
        auto file = engine.openFile(url);
        if (file.isError()) {
            logLine("Unable to create all players!");
            return;
        }
        auto player = engine.makePlayer(std::move(file.value()), FileReopening::FromUrl);
        // The index is taken before the push_back below, so it equals the position the player is
        // about to get: with two loops loaded, the third captures 2.
        player->setPlayEventHandler([model = std::weak_ptr(m_self),
                                        index = static_cast<std::int64_t>(players.size())](PlayEvent event) {
            if (auto self = model.lock())
                (*self)->handlePlayEvent(index, event);
        });
        logLine(url.lastPathComponent());
        auto timePitch = engine.makeTimePitch(player, 1.0, 0.0, 8.0);
        players.push_back(std::move(player));
        timePitches.push_back(std::move(timePitch));
        loopFileNames.push_back(url.lastPathComponent());
    }
    connectAndStart();
}

void AudioViewModel::connectAndStart()
{
    auto& engine = AudioEngine::shared();
    // Every branch and the output are connected before startEngine runs.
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
    // Volume belongs to the player and rate to the time-pitch node behind it, so the two sliders
    // are applied in separate passes.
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
    // An index out of range is a caller's error here, whereas playCurrentLoop returns quietly for
    // one.
    if (!isValidIndex(index))
        fatalError("playLoop: no loop at index " + std::to_string(index));

    // The new loop starts in the period where the old one begins its fade.
    AudioEngine::shared().applyTogether([&] {
        // This includes loop `index` itself, so playing a loop that already sounds restarts it.
        stopEveryPlayer();
        players[index]->play(0, 0);
    });
    notePlaying(index);
}

void AudioViewModel::notePlaying(std::int64_t index)
{
    std::size_t playing = 0;
    for (auto& player : players)
        playing += player->isPlaying() ? 1 : 0;
    logLine("Players playing: " + std::to_string(playing));

    // The trigger is null until setupTransportTrigger runs, which is after the players have their
    // handlers.
    if (transportTrigger)
        transportTrigger->setState(1);
    auto& defaults = UserDefaults::shared();
    // The stored number is the position, not the number in the file name: with s0.mp3, s3.mp3 and
    // s10.mp3 loaded, playing s10.mp3 stores "s2".
    defaults.setObject("s" + std::to_string(index), activeLoopKey);
    defaults.synchronize();
}

void AudioViewModel::handlePlayEvent(std::int64_t index, PlayEvent event)
{
    switch (event) {
    case PlayEvent::StartedOnAudioThread:
        // The audio thread has stopped the other loops and started this one, as a tap would.
        notePlaying(index);
        return;
    case PlayEvent::ReachedEnd:
        // The loop is idle now; the trigger, the remembered loop and the lit tile stay as they were.
        for (auto& listener : loopEndListeners)
            listener(index);
        return;
    }
}

void AudioViewModel::stopAllLoops()
{
    // playLoop calls stopEveryPlayer directly instead, as the trigger goes to 1 right after.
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

void AudioViewModel::setupTransportTrigger()
{
    transportTrigger = InterAppAudio::shared().makeSystemTrigger(
        SystemTriggerType::PlayToggle, [model = std::weak_ptr(m_self)] {
            onMainThread(model, [](AudioViewModel& self) { self.handleTransportTrigger(); });
        });
    // The state is set before the controller gets the trigger, so it is registered as stopped.
    transportTrigger->setState(0);
    audiobusController->addTrigger(transportTrigger);
}

void AudioViewModel::observeValueForKeyPath(std::string_view keyPath, const void* object, void* context)
{
    if (context != &m_audiobusConnectedChanged) {
        KeyValueObserver::observeValueForKeyPath(keyPath, object, context);
        return;
    }
    onMainThread(m_self, [](AudioViewModel& self) { self.handleConnectionChange(); });
}

void AudioViewModel::onMainThread(
    std::weak_ptr<AudioViewModel*> model, std::function<void(AudioViewModel&)> action)
{
    // The weak reference is locked when the action runs, not when it is posted. The lock keeps
    // only the shared pointer cell alive, not the model, so the model must be destroyed on the
    // main thread, never while an action runs.
    MainQueue::shared().async([model = std::move(model), action = std::move(action)] {
        if (auto self = model.lock())
            action(**self);
    });
}

void AudioViewModel::handleTransportTrigger()
{
    // One playing loop is enough to make the toggle a stop.
    if (firstPlayingIndex())
        stopAllLoops();
    else
        playCurrentLoop();
}

void AudioViewModel::handleConnectionChange()
{
    // Only a stop: a connection made again leaves the engine to the next return to the foreground.
    if (Application::shared().applicationState() == ApplicationState::Background
        && !audiobusController->connected())
        // A session that would not deactivate leaves nothing else to do.
        (void)AudioEngine::shared().stop();
}

void AudioViewModel::handleInterruption(const Notification& notification)
{
    if (!notification.userInfo)
        return;
    auto found = notification.userInfo->find(AVAudioSessionInterruptionTypeKey);
    if (found == notification.userInfo->end())
        return;
    // A missing dictionary, a missing type or a value that is not a 64-bit integer drops the
    // notification.
    auto* type = found->second.as<std::int64_t>();
    if (!type)
        return;

    switch (static_cast<AudioSessionInterruptionType>(*type)) {
    case AudioSessionInterruptionType::Began:
        // While connected, another application records this one, and the current loop goes on for it.
        if (!audiobusController->connected()) {
            stopEveryPlayer();
            return;
        }
        // This starts the current loop from its beginning, and does nothing while
        // currentPlayerIndex is -1.
        playCurrentLoop();
        return;
    case AudioSessionInterruptionType::Ended:
        playCurrentLoop();
        return;
    }
    // Any other number is not an interruption type, and is ignored.
}

void AudioViewModel::playCurrentLoop()
{
    if (!isValidIndex(currentPlayerIndex))
        return;
    // A play while the engine is stopped would be silent yet reported as playing.
    auto& engine = AudioEngine::shared();
    if (!engine.isRunning()) {
        // A failed start is only logged here, unlike in startEngine, and leaves the trigger state
        // and the remembered loop untouched.
        if (auto error = engine.start()) {
            logLine(error->message);
            return;
        }
    }
    playLoop(currentPlayerIndex);
}

bool AudioViewModel::isValidIndex(std::int64_t index) const
{
    return index >= 0 && index < static_cast<std::int64_t>(players.size());
}

} // namespace tilebeat

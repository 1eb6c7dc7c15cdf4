#include "loops/AudioViewModel.h"

#include "audiobus/InterAppAudioSlots.h"
#include "loops/LoopFolder.h"
#include "loops/LoopOrder.h"
#include "platform/core/Bundle.h"
#include "platform/core/FatalError.h"
#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

namespace tilebeat {

AudioViewModel::AudioViewModel(Slider& tempoSlider, Slider& volumeSlider)
    : m_mixer(AudioEngine::shared().makeMixer())
    , m_tempoSlider(&tempoSlider)
    , m_volumeSlider(&volumeSlider)
{
    // Construction goes on whatever loading gave.
    (void)loadPlayers();

    if (!audiobusController)
        fatalError("the loop engine needs the inter-app audio controller, which launch creates");
    audiobusController->setConnectionPanelPosition(0);
    audiobusController->addObserver(*this, "connected", &m_audiobusConnectedChanged);
    setupTransportTrigger();
    NotificationCenter::shared().addObserverForName(AVAudioSessionInterruptionNotification,
        [model = std::weak_ptr(m_self)](const Notification& notification) {
            onMainThread(
                model, [notification](AudioViewModel& self) { self.handleInterruption(notification); });
        });
}

std::optional<std::string> AudioViewModel::loopFolder() const
{
    if (m_openFiles)
        return std::nullopt;
    auto folder = UserDefaults::shared().valueForKey(loopFolderKey);
    auto* path = folder ? std::get_if<std::string>(&*folder) : nullptr;
    if (!path)
        return std::nullopt;
    return *path;
}

bool AudioViewModel::loadPlayers()
{
    m_loopSource = m_openFiles || loopFolder() ? LoopSource::UserLoops : LoopSource::Bundle;
    if (m_openFiles) {
        loadUserLoops(m_openFiles, "the files opened");
        return true;
    }
    if (auto folder = loopFolder()) {
        loadUserLoops(loopFilesInFolder(*folder), *folder);
        return true;
    }

    auto urls = loopFilesInOrder(Bundle::shared());
    if (!urls)
        return false;
    auto& engine = AudioEngine::shared();
    auto files = engine.openFiles(*urls);
    for (std::size_t index = 0; index < urls->size(); ++index) {
        const auto& url = (*urls)[index];
        auto& file = files[index];
        if (file.isError()) {
            logLine("Unable to create all players!");
            // The library's reason starts with the file's path, which the file's name replaces.
            auto reason = file.error().message;
            if (reason.starts_with(url.path() + ": "))
                reason.erase(0, url.path().size() + 2);
            loadError = "Cannot read the loop " + url.lastPathComponent() + ": " + reason;
            logError(*loadError);
            return false;
        }
        addLoop(url, { engine.makePlayer(std::move(file.value()), FileReopening::FromUrl), nullptr, {} });
    }
    connectAndStart();
    return true;
}

void AudioViewModel::loadUserLoops(const std::optional<std::vector<Url>>& files, const std::string& source)
{
    // Unlike the bundle's, a file of the user's that cannot be read is passed over: the others play.
    auto skip = [this](const std::string& reason) {
        logError("skipped: " + reason);
        skippedLoops.push_back(reason);
    };
    if (!files)
        skip(source + ": cannot read the folder");
    auto listed = files.value_or(std::vector<Url> {});
    m_listedFiles = listingOf(listed);
    // A file whose kept chain still holds what the file holds now is not opened again.
    auto keptChain = [this](const Url& url, const FileStamp& stamp) -> Chain* {
        auto kept = m_reusableChains.find(url.path());
        return kept != m_reusableChains.end() && kept->second.stamp == stamp ? &kept->second : nullptr;
    };
    std::vector<Url> changed;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        if (!keptChain(listed[index], m_listedFiles[index].second))
            changed.push_back(listed[index]);
    }
    auto& engine = AudioEngine::shared();
    auto opened = engine.openFiles(changed);
    auto next = opened.begin();
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const auto& url = listed[index];
        const auto& stamp = m_listedFiles[index].second;
        if (auto* kept = keptChain(url, stamp)) {
            addLoop(url, std::move(*kept));
            continue;
        }
        auto& file = *next++;
        if (file.isError())
            skip(file.error().message);
        else
            addLoop(
                url, { engine.makePlayer(std::move(file.value()), FileReopening::FromUrl), nullptr, stamp });
    }
    connectAndStart();
}

// A chain without its time-pitch node is new: the node is made here, and the file's name printed.
void AudioViewModel::addLoop(const Url& url, Chain chain)
{
    if (!chain.timePitch) {
        logLine(url.lastPathComponent());
        chain.timePitch = AudioEngine::shared().makeTimePitch(chain.player, 1.0, 0.0, 8.0);
    }
    // A kept player may have moved: its events name the place it has now.
    chain.player->setPlayEventHandler(
        [model = std::weak_ptr(m_self), index = static_cast<std::int64_t>(players.size())](PlayEvent event) {
            if (auto self = model.lock())
                (*self)->handlePlayEvent(index, event);
        });
    players.push_back(std::move(chain.player));
    timePitches.push_back(std::move(chain.timePitch));
    m_loopStamps.push_back(chain.stamp);
    loopFileNames.push_back(url.lastPathComponent());
    loopFiles.push_back(url);
}

void AudioViewModel::openLoopFolder(const std::string& folder)
{
    m_openFiles.reset();
    UserDefaults::shared().setObject(folder, loopFolderKey);
    reloadLoops();
}

void AudioViewModel::openLoopFiles(std::vector<Url> files)
{
    sortInLoopOrder(files);
    m_openFiles = std::move(files);
    reloadLoops();
}

void AudioViewModel::openBundledLoops()
{
    m_openFiles.reset();
    UserDefaults::shared().setURL(std::nullopt, loopFolderKey);
    reloadLoops();
}

void AudioViewModel::reloadLoops()
{
    rebuildLoops(LitLoop::Forgotten);
}

bool AudioViewModel::refreshLoops()
{
    if (auto folder = loopFolder()) {
        auto files = loopFilesInFolder(*folder);
        if (files && listingOf(*files) == m_listedFiles)
            return false;
    }
    rebuildLoops(LitLoop::KeptWhilePresent);
    return true;
}

std::vector<std::pair<std::string, FileStamp>> AudioViewModel::listingOf(const std::vector<Url>& files)
{
    std::vector<std::pair<std::string, FileStamp>> listing;
    for (const auto& url : files)
        listing.emplace_back(url.path(), stampOf(url.path()));
    return listing;
}

void AudioViewModel::rebuildLoops(LitLoop litLoop)
{
    std::optional<Url> litFile;
    if (auto index = litLoopIndex(); index && litLoop == LitLoop::KeptWhilePresent)
        litFile = loopFiles[*index];
    stopAllLoops();
    auto& engine = AudioEngine::shared();
    // The old loops stay alive, held by their mixer, until the output has let go of them.
    auto previousMixer = std::exchange(m_mixer, engine.makeMixer());
    if (litLoop == LitLoop::KeptWhilePresent) {
        for (std::size_t index = 0; index < players.size(); ++index)
            m_reusableChains[loopFiles[index].path()]
                = { players[index], timePitches[index], m_loopStamps[index] };
    }
    players.clear();
    timePitches.clear();
    m_loopStamps.clear();
    loopFileNames.clear();
    loopFiles.clear();
    skippedLoops.clear();
    loadError.reset();
    currentPlayerIndex = -1;
    if (!loadPlayers())
        engine.setOutput(m_mixer);
    m_reusableChains.clear();

    auto& defaults = UserDefaults::shared();
    auto lit = litFile ? std::find(loopFiles.begin(), loopFiles.end(), *litFile) : loopFiles.end();
    if (lit != loopFiles.end()) {
        currentPlayerIndex = lit - loopFiles.begin();
        defaults.setObject("s" + std::to_string(currentPlayerIndex), activeLoopKey);
    } else {
        defaults.setURL(std::nullopt, activeLoopKey);
    }
    defaults.synchronize();
}

std::optional<std::size_t> AudioViewModel::litLoopIndex() const
{
    auto value = UserDefaults::shared().valueForKey(activeLoopKey);
    auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    for (std::size_t index = 0; text && index < loopFiles.size(); ++index) {
        if (*text == "s" + std::to_string(index))
            return index;
    }
    return std::nullopt;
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
    if (!isValidIndex(index))
        fatalError("playLoop: no loop at index " + std::to_string(index));

    // The new loop starts right after the old one's fade, which begins in the same period.
    AudioEngine::shared().applyTogether([&] {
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

    if (transportTrigger)
        transportTrigger->setState(1);
    auto& defaults = UserDefaults::shared();
    defaults.setObject("s" + std::to_string(index), activeLoopKey);
    m_playSaves.request();
    if (loopStarted)
        loopStarted();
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
    stopEveryPlayer();
    noteAllStopped();
}

void AudioViewModel::noteAllStopped()
{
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
    MainQueue::shared().async([model = std::move(model), action = std::move(action)] {
        if (auto self = model.lock())
            action(**self);
    });
}

void AudioViewModel::handleTransportTrigger()
{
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

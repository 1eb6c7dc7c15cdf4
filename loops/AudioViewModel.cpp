#include "loops/AudioViewModel.h"

#include "audiobus/InterAppAudioSlots.h"
#include "loops/LoopFolder.h"
#include "loops/LoopOrder.h"
#include "loops/NaturalOrder.h"
#include "platform/core/Bundle.h"
#include "platform/core/FatalError.h"
#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <utility>

namespace tilebeat {

namespace {

// The loop remembered as lit: "s" followed by its index in decimal, without sign or leading zeros.
std::optional<std::size_t> storedLitLoop()
{
    auto value = UserDefaults::shared().valueForKey(AudioViewModel::activeLoopKey);
    auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text || text->size() < 2 || text->front() != 's' || (text->size() > 2 && (*text)[1] == '0'))
        return std::nullopt;
    std::size_t index = 0;
    auto* end = text->data() + text->size();
    auto [parsed, error] = std::from_chars(text->data() + 1, end, index);
    if (error != std::errc() || parsed != end)
        return std::nullopt;
    return index;
}

void storeLitLoop(std::size_t index)
{
    UserDefaults::shared().setObject("s" + std::to_string(index), AudioViewModel::activeLoopKey);
}

} // namespace

AudioViewModel::AudioViewModel(Slider& tempoSlider, Slider& volumeSlider)
    : m_mixer(AudioEngine::shared().makeMixer())
    , m_rate(tempoSlider.value())
    , m_volume(volumeSlider.value())
{
    // Construction goes on whatever loading gave.
    (void)loadPlayers();
    if (auto lit = storedLitLoop(); lit && *lit < loopCount())
        m_litLoop = lit;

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
        [model = std::weak_ptr(m_self), index = static_cast<std::int64_t>(m_players.size())](PlayEvent event) {
            if (auto self = model.lock())
                (*self)->handlePlayEvent(index, event);
        });
    m_players.push_back(std::move(chain.player));
    m_timePitches.push_back(std::move(chain.timePitch));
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
    sortInNaturalOrder(files);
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
    if (m_litLoop && litLoop == LitLoop::KeptWhilePresent)
        litFile = loopFiles[*m_litLoop];
    stopAllLoops();
    auto& engine = AudioEngine::shared();
    // The old loops stay alive, held by their mixer, until the output has let go of them.
    auto previousMixer = std::exchange(m_mixer, engine.makeMixer());
    if (litLoop == LitLoop::KeptWhilePresent) {
        for (std::size_t index = 0; index < m_players.size(); ++index)
            m_reusableChains[loopFiles[index].path()]
                = { m_players[index], m_timePitches[index], m_loopStamps[index] };
    }
    m_players.clear();
    m_timePitches.clear();
    m_loopStamps.clear();
    loopFileNames.clear();
    loopFiles.clear();
    skippedLoops.clear();
    loadError.reset();
    currentPlayerIndex = -1;
    if (!loadPlayers())
        engine.setOutput(m_mixer);
    m_reusableChains.clear();

    auto lit = litFile ? std::find(loopFiles.begin(), loopFiles.end(), *litFile) : loopFiles.end();
    if (lit != loopFiles.end()) {
        m_litLoop = static_cast<std::size_t>(lit - loopFiles.begin());
        currentPlayerIndex = static_cast<std::int64_t>(*m_litLoop);
        storeLitLoop(*m_litLoop);
        UserDefaults::shared().synchronize();
        return;
    }
    forgetLitLoop();
}

void AudioViewModel::forgetLitLoop()
{
    m_litLoop.reset();
    auto& defaults = UserDefaults::shared();
    defaults.setURL(std::nullopt, activeLoopKey);
    // At once: after a crash the next start must not light the loop that was stopped.
    defaults.synchronize();
}

void AudioViewModel::setRate(float rate)
{
    setRate(rate, std::vector<double>(m_timePitches.size(), rate));
}

void AudioViewModel::setRate(float rate, const std::vector<double>& loopRates)
{
    m_rate = rate;
    AudioEngine::shared().setRates(m_timePitches, loopRates);
}

void AudioViewModel::setVolume(float gain)
{
    m_volume = gain;
    AudioEngine::shared().setVolumes(m_players, gain);
}

void AudioViewModel::connectAndStart()
{
    auto& engine = AudioEngine::shared();
    for (auto& timePitch : m_timePitches)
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
    for (auto& player : m_players) {
        player->setRepetition(Repetition::Off);
        player->setBuffering(Buffering::WholeFile);
        player->prepare();
    }
    auto& engine = AudioEngine::shared();
    engine.setVolumes(m_players, m_volume);
    setRate(m_rate);
}

void AudioViewModel::stopEveryPlayer()
{
    for (auto& player : m_players)
        player->stop();
}

void AudioViewModel::playLoop(std::int64_t index)
{
    if (!isValidIndex(index))
        fatalError("playLoop: no loop at index " + std::to_string(index));

    auto& player = *m_players[index];
    if (m_launchGrid.beatsPerLine > 0) {
        // The engine fades the loop that sounds out on the frame the new one begins, on the grid's line.
        player.play(0, 0);
    } else {
        // The new loop starts right after the old one's fade, which begins in the same period.
        AudioEngine::shared().applyTogether([&] {
            stopEveryPlayer();
            player.play(0, 0);
        });
    }
    // A play that waits is noted when it begins, as one the audio thread starts.
    if (!player.isWaiting())
        notePlaying(index);
}

void AudioViewModel::setLaunchGrid(LaunchGrid grid)
{
    m_launchGrid = grid;
    AudioEngine::shared().setLaunchGrid(grid);
}

void AudioViewModel::notePlaying(std::int64_t index)
{
    std::size_t playing = 0;
    for (auto& player : m_players)
        playing += player->isPlaying() ? 1 : 0;
    logLine("Players playing: " + std::to_string(playing));

    if (transportTrigger)
        transportTrigger->setState(1);
    m_litLoop = static_cast<std::size_t>(index);
    storeLitLoop(*m_litLoop);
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
    case PlayEvent::StoppedOnGrid:
        // As a Stop, unless another loop was played since.
        if (m_litLoop != static_cast<std::size_t>(index))
            return;
        forgetLitLoop();
        noteAllStopped();
        if (loopStoppedOnGrid)
            loopStoppedOnGrid();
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
    for (std::size_t index = 0; index < m_players.size(); ++index) {
        if (m_players[index]->isPlaying())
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
    return index >= 0 && index < static_cast<std::int64_t>(m_players.size());
}

} // namespace tilebeat

#include "platform/audio/engine/GraphEngine.h"

#include "platform/audio/engine/BackgroundAudio.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/Mixer.h"
#include "platform/audio/engine/TimePitch.h"
#include "platform/audio/files/LoopAudio.h"
#include "platform/audio/files/LoopFile.h"
#include "platform/audio/stretch/StretchStream.h"
#include "platform/core/FatalError.h"
#include "platform/core/MainQueue.h"
#include "platform/pool/WorkerPool.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <malloc.h>

namespace tilebeat {

namespace {

// Free streams kept for the next plays: one that sounds, one that fades out under it, one that the
// audio thread can take for a start of its own.
constexpr std::size_t streamsKeptFree = 3;
// The jobs that stretch the loops' heads, and those that stretch their whole plays, at once, once the
// tempo rests.
constexpr std::size_t headJobs = 4;
constexpr std::size_t copyJobs = 4;

// Frames a stream keeps ready ahead of its play, beyond the period: enough for the worker to come back
// late by a few milliseconds.
constexpr std::size_t streamMargin = 512;
// Time for the worker to start the stretcher at the new rate after a tempo move (it takes about a
// millisecond), in frames. The move is heard from the first period that begins this far past the next
// one's first frame, where the play stands between two cycles: a play crosses over to its stream as a
// period begins, and the audio thread may pull the next period as soon as the worker has woken. Less than
// the margin by the fade of a restart, whose frames are then made.
constexpr std::size_t restartMargin = 256;

bool mayStartInTheBackground()
{
    bool active
        = !Application::isInstalled() || Application::shared().applicationState() == ApplicationState::Active;
    return active || bundleDeclaresBackgroundAudio();
}

} // namespace

GraphEngine::GraphEngine(AudioSession& session, std::unique_ptr<OutputDriver> output, StretchTiming timing)
    : m_session(session)
    , m_output(std::move(output))
    , m_timing(timing)
    , m_streams(m_output->sampleRate())
    , m_renderer(m_streams, timing)
    , m_headMaker(m_output->sampleRate(), headJobs)
    , m_copies(copyJobs)
    , m_worker("tb-stretch", [this] { work(); })
{
    m_renderer.setWorker(&m_worker);
    m_output->setEvents(this);
    m_streams.makeAhead(streamsKeptFree);
}

GraphEngine::~GraphEngine()
{
    if (m_running)
        stopOutput();
    m_output->setEvents(nullptr);
}

ErrorOr<std::shared_ptr<AudioFile>> GraphEngine::openFile(const Url& url)
{
    return LoopFile::open(url, sampleRate());
}

std::vector<ErrorOr<std::shared_ptr<AudioFile>>> GraphEngine::openFiles(const std::vector<Url>& urls)
{
    // Each file is opened and decoded by one task: no more files are open at once than there are decode
    // threads. This thread queues them all, then decodes beside the threads while it waits.
    using Opening = DecodeJob<ErrorOr<std::shared_ptr<AudioFile>>>;
    std::vector<std::shared_ptr<Opening>> openings;
    for (const auto& url : urls)
        openings.push_back(Opening::start([url, rate = sampleRate()] { return LoopFile::open(url, rate); }));
    std::vector<ErrorOr<std::shared_ptr<AudioFile>>> files;
    for (const auto& opening : openings)
        files.push_back(opening->result());
    // A decoder's arrays grow as they fill, and the threads' heaps keep the pages of the smaller arrays
    // they leave behind, about half the PCM of a bank of mp3 loops: those go back to the system, on a
    // thread of the pool, as the 2-4 ms it takes would lengthen the load.
    WorkerPool::shared().add({ Work::Decode, [] { malloc_trim(0); } });
    return files;
}

std::shared_ptr<PlayerNode> GraphEngine::makePlayer(std::shared_ptr<AudioFile> file, FileReopening)
{
    // The file is decoded whole into memory, so it never needs to be opened again.
    PlayCommands& commands = *this;
    return std::make_shared<FilePlayer>(commands, std::static_pointer_cast<LoopFile>(std::move(file)));
}

std::shared_ptr<TimePitchNode> GraphEngine::makeTimePitch(
    std::shared_ptr<PlayerNode> input, double rate, double, double)
{
    // Rubber Band chooses its own windows and overlap.
    PlayCommands& commands = *this;
    return std::make_shared<TimePitch>(
        commands, std::static_pointer_cast<FilePlayer>(std::move(input)), rate);
}

std::shared_ptr<MixerNode> GraphEngine::makeMixer()
{
    return std::make_shared<Mixer>();
}

void GraphEngine::connect(std::shared_ptr<TimePitchNode> node, std::shared_ptr<MixerNode> mixer)
{
    static_cast<Mixer&>(*mixer).inputs.push_back(std::static_pointer_cast<TimePitch>(std::move(node)));
    if (m_running && mixer == m_outputMixer)
        restartOutput();
}

void GraphEngine::setOutput(std::shared_ptr<MixerNode> mixer)
{
    // The loops of the old mixer may go with it.
    m_headMaker.setPlayers({});
    m_copies.forgetPlayers();
    m_outputMixer = std::static_pointer_cast<Mixer>(std::move(mixer));
    // A failure shows again, and is reported, at the next start.
    (void)applySession();
    if (m_running)
        restartOutput();
}

std::optional<Error> GraphEngine::start()
{
    if (m_running)
        return std::nullopt;
    if (auto error = applySession())
        return error;

    m_renderedPlayers.clear();
    std::vector<Voice*> voices;
    if (m_outputMixer) {
        for (auto& node : m_outputMixer->inputs) {
            m_renderedPlayers.push_back(node->sharedPlayer());
            voices.push_back(&node->player().voice());
        }
    }
    m_renderer.setVoices(std::move(voices));
    m_headMaker.setPlayers(m_renderedPlayers);
    m_copies.setPlayers(m_renderedPlayers);
    m_streams.keepFree(streamsKeptFree);

    auto periodFrames
        = static_cast<unsigned>(std::lround(m_session.preferredIOBufferDuration() * sampleRate()));
    if (auto error = startOutput(periodFrames))
        return error;
    if (!loopsAreAt(sampleRate())) {
        // The output came back at another rate: the loops are converted for it in the background. Their
        // old frames, and the heads stretched from them, go once nothing reads them: the output is
        // stopped, every play has ended, and no stream or head is being made from them.
        stopOutput();
        m_headMaker.setPlayers({});
        m_copies.setPlayers({}, StretchedCopies::Frames::Changed);
        m_streams.waitUntilAllFree();
        for (const auto& player : m_renderedPlayers) {
            player->loopAudio().convertFor(sampleRate());
            player->heads().forget();
        }
        m_headMaker.setPlayers(m_renderedPlayers);
        m_copies.setPlayers(m_renderedPlayers);
        if (auto error = startOutput(periodFrames))
            return error;
    }
    m_periodFrames.store(m_output->periodFrames(), std::memory_order_relaxed);
    m_running = true;
    m_restartsWanted = true;
    return std::nullopt;
}

std::optional<Error> GraphEngine::stop()
{
    m_restartsWanted = false;
    if (m_running) {
        stopOutput();
        m_running = false;
    }
    return m_session.setActive(false, 0);
}

bool GraphEngine::loopsAreAt(unsigned rate)
{
    return std::all_of(m_renderedPlayers.begin(), m_renderedPlayers.end(),
        [rate](const auto& player) { return player->loopAudio().sampleRate() == rate; });
}

std::optional<Error> GraphEngine::startOutput(unsigned periodFrames)
{
    m_renderer.setOutput(*m_output, sampleRate());
    return m_output->start(m_renderer, std::max(periodFrames, 1u));
}

void GraphEngine::stopOutput()
{
    m_output->stop();
    m_renderer.endEverything();
}

void GraphEngine::restartOutput()
{
    stopOutput();
    m_running = false;
    // A failure leaves the engine stopped; the next start reports it.
    (void)start();
}

std::optional<Error> GraphEngine::applySession()
{
    // Audio input is always off, so the session never records.
    auto category = m_playbackWhileMuted ? AudioSessionCategory::Playback : AudioSessionCategory::Ambient;
    return setSession(category, AudioSessionCategoryOptionMixWithOthers);
}

std::optional<Error> GraphEngine::setSession(AudioSessionCategory category, unsigned options)
{
    if (auto error = m_session.setCategory(category, AudioSessionMode::Default, options))
        return error;
    // Not being allowed is no reason to give up.
    (void)m_session.setAllowHapticsAndSystemSoundsDuringRecording(false);
    if (auto error = m_session.setPreferredIOBufferDuration(
            static_cast<double>(preferredPeriodFrames) / preferredSampleRate))
        return error;
    return m_session.setActive(true, 0);
}

bool GraphEngine::isRendered(const FilePlayer& player) const
{
    return std::any_of(m_renderedPlayers.begin(), m_renderedPlayers.end(),
        [&](const auto& rendered) { return rendered.get() == &player; });
}

void GraphEngine::applyTogether(const std::function<void()>& changes)
{
    ++m_holdDepth;
    changes();
    if (--m_holdDepth > 0)
        return;
    (void)m_renderer.send(m_heldCommands.data(), m_heldCommands.size());
    m_heldCommands.clear();
    afterSending();
}

void GraphEngine::send(const VoiceCommand& command)
{
    if (m_holdDepth > 0) {
        m_heldCommands.push_back(command);
        return;
    }
    (void)m_renderer.send(&command, 1);
    afterSending();
}

void GraphEngine::afterSending()
{
    if (m_playedPlayers.empty())
        return;
    // Waits for the head and copy makers' locks, and may make a stream: a millisecond or more that a tap's
    // commands do not wait for.
    for (const auto* player : m_playedPlayers) {
        m_headMaker.played(*player);
        m_copies.played(*player);
    }
    m_playedPlayers.clear();
    m_streams.keepFree(streamsKeptFree);
}

PlayRequest GraphEngine::request(
    FilePlayer& player, const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame) noexcept
{
    auto& voice = player.voice();
    double rate = voice.rate();
    bool repeats = voice.repeats();
    // A head, or the whole play stretched ahead, starts the play only from the loop's first frame.
    bool fromTheStart = fromFrame == 0 && endFrame == audio.frameCount();
    const auto* head = voice.copy();
    if (!head || head->rate != rate)
        head = player.heads().current();
    // The rate the play starts at, that of its own frames. Right after a move, before the head at the new
    // rate is made, a play from the start begins at once with the head made before the move and crosses
    // over to its stream at the new rate within a few periods, as a play that sounded through the move
    // does (and, as that one, does not move over to the whole play stretched ahead later); the stream
    // alone would sound only once its stretcher has started.
    double startRate = rate;
    if (fromTheStart && rate != 1.0 && head && head->rate != rate)
        startRate = head->rate;
    if (!head || head->rate != startRate || !fromTheStart)
        head = nullptr;
    // The play's own frames: the loop's or a whole play's to the end, a head's (also a whole play's
    // first time through, in a play that repeats), or none.
    auto ownUntil = StretchStream::noIndex;
    if (head && (!head->isWholePlay || repeats))
        ownUntil = head->frameCount;
    else if (!head && startRate != 1.0)
        ownUntil = 0;
    auto* stream = m_streams.take();
    if (stream)
        stream->begin(audio, fromFrame, endFrame, repeats, startRate, voice.liveRate(), ownUntil);
    return { &voice, &audio, fromFrame, endFrame, repeats, startRate, head, stream, 0,
        m_renderer.hasLaunchGrid() };
}

void GraphEngine::play(FilePlayer& player, double startSeconds, double endSeconds)
{
    if (!m_running || !isRendered(player))
        return;
    const auto& audio = player.audio();
    if (audio.frameCount() == 0)
        return;
    auto frameAt = [&](double seconds) {
        auto frame = static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * audio.sampleRate));
        return std::min(frame, audio.frameCount());
    };
    auto fromFrame = frameAt(startSeconds);
    auto endFrame = endSeconds > 0 ? frameAt(endSeconds) : audio.frameCount();
    auto play = request(player, audio, fromFrame, endFrame);
    // The start fades out the loop whose stop waits itself: that stop waits no more.
    for (const auto& rendered : m_renderedPlayers)
        rendered->voice().markStopWaiting(false);
    play.generation = play.onGrid ? player.voice().beginWaitingPlay() : player.voice().beginPlay();
    m_playedPlayers.push_back(&player);
    send({ VoiceCommand::Kind::Play, play });
}

PlayRequest GraphEngine::currentPlay(FilePlayer& player)
{
    PlayRequest play;
    play.voice = &player.voice();
    play.generation = player.voice().generation();
    return play;
}

void GraphEngine::stop(FilePlayer& player)
{
    if (!m_running || !isRendered(player))
        return;
    send({ VoiceCommand::Kind::Stop, currentPlay(player) });
}

void GraphEngine::stopOnGrid(FilePlayer& player)
{
    if (!m_renderer.hasLaunchGrid()) {
        player.stop();
        return;
    }
    if (!m_running || !isRendered(player))
        return;
    // One change waits at a time: the stop replaces a start that waits, which the audio thread drops.
    for (const auto& rendered : m_renderedPlayers) {
        if (rendered->isWaiting())
            rendered->voice().markStopped();
    }
    player.voice().markStopWaiting(true);
    send({ VoiceCommand::Kind::StopOnGrid, currentPlay(player) });
}

void GraphEngine::cancelStopOnGrid(FilePlayer& player)
{
    if (m_running && isRendered(player))
        send({ VoiceCommand::Kind::CancelStopOnGrid, currentPlay(player) });
}

void GraphEngine::setRates(
    const std::vector<std::shared_ptr<TimePitchNode>>& nodes, const std::vector<double>& rates)
{
    if (rates.size() != nodes.size())
        fatalError("setRates: " + std::to_string(rates.size()) + " rates for " + std::to_string(nodes.size())
            + " nodes");
    for (std::size_t node = 0; node < nodes.size(); ++node)
        static_cast<TimePitch&>(*nodes[node]).setRateUntold(rates[node]);
    if (nodes.empty())
        return;
    // The workers look at every loop's rate when they wake, so one wake serves them all.
    rateChanged(static_cast<TimePitch&>(*nodes.front()).player());
}

void GraphEngine::setVolumes(const std::vector<std::shared_ptr<PlayerNode>>& players, double gain)
{
    for (const auto& player : players)
        player->setVolume(gain);
}

void GraphEngine::rateChanged(FilePlayer&)
{
    // A play that sounds follows the rate through its stream, which the worker starts at the new rate
    // at once; the heads and the copies are made again.
    m_worker.wake();
    m_headMaker.changed();
    m_copies.changed();
}

void GraphEngine::prepared(FilePlayer&)
{
    m_headMaker.changed();
    m_copies.changed();
}

bool GraphEngine::startPlay(PlayerNode& node, std::uint32_t frameOffset) noexcept
{
    // Read on the audio thread: the rendered players change only while the output is stopped.
    auto& player = static_cast<FilePlayer&>(node);
    const auto* audio = player.prepared();
    if (!m_running || !audio || !isRendered(player))
        return false;
    auto play = request(player, *audio, 0, audio->frameCount());
    if (m_renderer.startAt(play, frameOffset))
        return true;
    if (play.stream)
        play.stream->finish();
    return false;
}

bool GraphEngine::stopAll(std::uint32_t frameOffset) noexcept
{
    return m_running && m_renderer.stopAllAt(frameOffset);
}

void GraphEngine::work()
{
    forwardEvents();
    if (m_timing == StretchTiming::Ahead) {
        auto period = m_periodFrames.load(std::memory_order_relaxed);
        auto passes = (restartMargin + period - 1) / period * period;
        m_streams.forEach([&](StretchStream& stream) { stream.work(period + streamMargin, passes); });
    }
}

void GraphEngine::forwardEvents()
{
    VoiceEvent event;
    while (m_renderer.takeEvent(event)) {
        if (!MainQueue::isInstalled())
            continue;
        onMainQueue([event](GraphEngine& engine) { engine.deliver(event); });
    }
}

void GraphEngine::deliver(const VoiceEvent& event)
{
    // An event of a play that another play has since replaced is old news.
    for (const auto& player : m_renderedPlayers) {
        if (&player->voice() != event.voice || player->voice().generation() != event.generation)
            continue;
        switch (event.kind) {
        case VoiceEvent::Kind::ReachedEnd:
            player->tell(PlayEvent::ReachedEnd);
            return;
        case VoiceEvent::Kind::StartedOnAudioThread:
            player->tell(PlayEvent::StartedOnAudioThread);
            return;
        case VoiceEvent::Kind::StoppedOnGrid:
            player->tell(PlayEvent::StoppedOnGrid);
            return;
        }
    }
}

void GraphEngine::onMainQueue(std::function<void(GraphEngine&)> action)
{
    MainQueue::shared().async([engine = std::weak_ptr(m_self), action = std::move(action)] {
        if (auto self = engine.lock())
            action(**self);
    });
}

void GraphEngine::outputLost()
{
    if (m_running) {
        stopOutput();
        m_running = false;
    }
    // The loss of the output interrupts the session, as another application taking it would.
    postAudioSessionInterruption(AudioSessionInterruptionType::Began);
}

void GraphEngine::outputReturned()
{
    if (m_restartsWanted && !m_running) {
        if (!mayStartInTheBackground()) {
            std::cerr << "tilebeat: audio output: back, but the engine stays stopped: the application is "
                         "not active and does not declare background audio"
                      << std::endl;
            return;
        }
        // An output that is back may not take clients yet, or JACK may still be closing the old one: the
        // interruption then goes on until the output is back for good.
        if (start()) {
            m_output->restartFailed();
            return;
        }
    }
    postAudioSessionInterruption(AudioSessionInterruptionType::Ended);
}

} // namespace tilebeat

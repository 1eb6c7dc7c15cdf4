#include "platform/audio/GraphEngine.h"

#include "platform/audio/FilePlayer.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Mp3File.h"
#include "platform/audio/Stretcher.h"
#include "platform/audio/TimePitch.h"
#include "platform/core/MainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

// The audio thread renders in blocks of at most this many frames, whatever the output's period.
constexpr std::size_t largestBlock = 4096;
// Enough for one play that sounds and one that fades out; more are made when a play needs one.
constexpr std::size_t stretchersMadeAhead = 2;

} // namespace

GraphEngine::GraphEngine(AudioSession& session, std::unique_ptr<OutputDriver> output)
    : m_session(session)
    , m_output(std::move(output))
    , m_scratch(2 * largestBlock)
{
    m_output->setEvents(this);
}

GraphEngine::~GraphEngine()
{
    if (m_running)
        stopOutput();
    m_output->setEvents(nullptr);
}

ErrorOr<std::shared_ptr<AudioFile>> GraphEngine::openFile(const Url& url)
{
    return Mp3File::open(url, sampleRate());
}

std::shared_ptr<PlayerNode> GraphEngine::makePlayer(std::shared_ptr<AudioFile> file, FileReopening)
{
    // The file is decoded whole into memory, so it never needs to be opened again.
    return std::make_shared<FilePlayer>(*this, std::static_pointer_cast<Mp3File>(std::move(file)));
}

std::shared_ptr<TimePitchNode> GraphEngine::makeTimePitch(
    std::shared_ptr<PlayerNode> input, double rate, double, double)
{
    // Rubber Band chooses its own windows and overlap.
    return std::make_shared<TimePitch>(*this, std::static_pointer_cast<FilePlayer>(std::move(input)), rate);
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
    m_outputMixer = std::static_pointer_cast<Mixer>(std::move(mixer));
    // A failure shows again, and is reported, at the next start.
    applySession();
    if (m_running)
        restartOutput();
}

std::optional<Error> GraphEngine::start()
{
    if (m_running)
        return std::nullopt;
    if (auto error = applySession())
        return error;

    m_renderedNodes.clear();
    if (m_outputMixer) {
        for (auto& node : m_outputMixer->inputs)
            m_renderedNodes.push_back(node.get());
    }
    while (m_stretchers.size() < stretchersMadeAhead)
        m_stretchers.push_back(std::make_unique<Stretcher>(sampleRate()));

    auto periodFrames
        = static_cast<unsigned>(std::lround(m_session.preferredIOBufferDuration() * sampleRate()));
    if (auto error = m_output->start(*this, std::max(periodFrames, 1u)))
        return error;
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

void GraphEngine::stopOutput()
{
    m_output->stop();
    // The audio thread is gone: what it would have taken from the queue is dropped here.
    Command command;
    while (m_commands.pop(command)) {
        if (command.stretcher)
            command.stretcher->inUse.store(false, std::memory_order_release);
    }
    for (auto* node : m_renderedNodes) {
        node->endVoices();
        node->player().forgetPlay();
    }
}

void GraphEngine::restartOutput()
{
    stopOutput();
    m_running = false;
    start();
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
    m_session.setAllowHapticsAndSystemSoundsDuringRecording(false);
    if (auto error = m_session.setPreferredIOBufferDuration(
            static_cast<double>(preferredPeriodFrames) / preferredSampleRate))
        return error;
    return m_session.setActive(true, 0);
}

Stretcher& GraphEngine::takeStretcher()
{
    for (auto& stretcher : m_stretchers) {
        if (!stretcher->inUse.load(std::memory_order_acquire)) {
            stretcher->inUse.store(true, std::memory_order_relaxed);
            return *stretcher;
        }
    }
    m_stretchers.push_back(std::make_unique<Stretcher>(sampleRate()));
    m_stretchers.back()->inUse.store(true, std::memory_order_relaxed);
    return *m_stretchers.back();
}

void GraphEngine::send(const Command& command)
{
    // The audio thread empties the queue every period, so it is full only when that thread has stalled;
    // the command is then lost, as a late one would be.
    if (!m_commands.push(command) && command.stretcher)
        command.stretcher->inUse.store(false, std::memory_order_release);
}

void GraphEngine::play(FilePlayer& player, double startSeconds, double endSeconds)
{
    auto* node = player.timePitch();
    if (!m_running || !node)
        return;
    const auto& audio = player.audio();
    auto frameAt = [&](double seconds) {
        auto frame = static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * audio.sampleRate));
        return std::min(frame, audio.frameCount());
    };
    auto fromFrame = frameAt(startSeconds);
    auto endFrame = endSeconds > 0 ? frameAt(endSeconds) : audio.frameCount();

    // At the recorded tempo the loop's frames go out untouched.
    Stretcher* stretcher = nullptr;
    if (double rate = node->rate(); rate != 1.0) {
        stretcher = &takeStretcher();
        stretcher->preRoll(audio, fromFrame, endFrame, rate);
    }
    auto generation = player.beginPlay(endFrame, stretcher != nullptr);
    send({ Command::Kind::Play, node, &audio, stretcher, fromFrame, endFrame, generation });
}

void GraphEngine::stopPlay(FilePlayer& player)
{
    if (m_running && player.timePitch())
        send({ Command::Kind::Stop, player.timePitch(), nullptr, nullptr, 0, 0, 0 });
}

void GraphEngine::rateChanged(TimePitch& node)
{
    // A play that started at the recorded tempo has no stretcher yet: one is pre-rolled from a period
    // ahead of where the play is, and takes over there.
    auto& player = node.player();
    if (!m_running || !player.isPlaying() || player.playsThroughStretcher() || node.rate() == 1.0)
        return;
    auto atFrame = player.playedInputFrames() + m_output->periodFrames();
    if (atFrame >= player.playEndFrame())
        return;
    auto& stretcher = takeStretcher();
    stretcher.preRoll(player.audio(), atFrame, player.playEndFrame(), node.rate());
    player.markThroughStretcher();
    send({ Command::Kind::HandOver, &node, nullptr, &stretcher, atFrame, 0, player.generation() });
}

void GraphEngine::render(float* left, float* right, std::size_t frames) noexcept
{
    Command command;
    while (m_commands.pop(command)) {
        switch (command.kind) {
        case Command::Kind::Play:
            command.node->startVoice(
                *command.audio, command.fromFrame, command.endFrame, command.stretcher, command.generation);
            break;
        case Command::Kind::Stop:
            command.node->stopVoice();
            break;
        case Command::Kind::HandOver:
            command.node->handOver(command.stretcher, command.fromFrame, command.generation);
            break;
        }
    }

    float* scratchLeft = m_scratch.data();
    float* scratchRight = scratchLeft + largestBlock;
    for (std::size_t done = 0; done < frames;) {
        auto block = std::min(largestBlock, frames - done);
        std::fill_n(left + done, block, 0.0f);
        std::fill_n(right + done, block, 0.0f);
        for (auto* node : m_renderedNodes)
            node->renderAdding(left + done, right + done, block, scratchLeft, scratchRight);
        done += block;
    }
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
    // FIXME: Restart only while the application is active or declares background audio, and log
    // that it did not otherwise.
    // An output that is back may not take clients yet, or JACK may still be closing the old one.
    if (m_restartsWanted && !m_running && start())
        m_output->restartFailed();
    postAudioSessionInterruption(AudioSessionInterruptionType::Ended);
}

} // namespace tilebeat

#include "platform/audio/engine/GraphRenderer.h"

#include "platform/audio/engine/GridLines.h"
#include "platform/audio/engine/OutputDriver.h"
#include "platform/audio/engine/Play.h"
#include "platform/audio/stretch/StretchStream.h"
#include "platform/audio/stretch/StretchStreamPool.h"
#include "platform/pool/WorkerThread.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

// The audio thread renders in blocks of at most this many frames, whatever the output's period.
constexpr std::size_t largestBlock = 4096;

} // namespace

GraphRenderer::GraphRenderer(StretchStreamPool& streams, StretchTiming timing)
    : m_streams(streams)
    , m_timing(timing)
    , m_scratch(4 * largestBlock)
{
}

void GraphRenderer::setOutput(const OutputDriver& output, unsigned sampleRate)
{
    m_output = &output;
    m_sampleRate = sampleRate;
    m_frame = 0;
}

void GraphRenderer::setLaunchGrid(unsigned beatsPerLine, bool legato)
{
    m_legato.store(legato, std::memory_order_relaxed);
    m_beatsPerLine.store(beatsPerLine, std::memory_order_relaxed);
}

void GraphRenderer::setVoices(std::vector<Voice*> voices)
{
    // The voice the grid follows may be among those that go.
    m_ownGrid.forget();
    m_voices = std::move(voices);
}

void GraphRenderer::endEverything()
{
    // The audio thread is gone: what it would have taken from the queue is dropped here.
    VoiceCommand command;
    while (m_commands.pop(command)) {
        if (command.play.stream)
            command.play.stream->finish();
    }
    for (std::size_t index = 0; index < m_pendingCount; ++index) {
        if (auto* stream = m_pending[index].play.stream)
            stream->finish();
    }
    m_pendingCount = 0;
    if (m_waiting.play.stream)
        m_waiting.play.stream->finish();
    m_waiting = {};
    m_waitingStop = {};
    for (auto* voice : m_voices)
        voice->end();
    // No cycle comes to give the finished streams back.
    if (m_timing == StretchTiming::InCycle)
        m_streams.forEach([](StretchStream& stream) { stream.work(0, 0); });
}

bool GraphRenderer::send(const VoiceCommand* commands, std::size_t count)
{
    if (m_commands.pushAll(commands, count))
        return true;
    for (std::size_t index = 0; index < count; ++index) {
        if (commands[index].play.stream)
            commands[index].play.stream->finish();
    }
    return false;
}

bool GraphRenderer::startAt(const PlayRequest& play, std::uint32_t frameOffset) noexcept
{
    if (m_pendingCount == m_pending.size())
        return false;
    // A start on the grid is counted now, so that its player reports waiting until it begins.
    auto counted = play;
    if (play.onGrid)
        counted.generation = play.voice->beginWaitingPlay();
    return addPending({ counted, frameOffset });
}

bool GraphRenderer::stopAllAt(std::uint32_t frameOffset) noexcept
{
    return addPending({ PlayRequest {}, frameOffset });
}

bool GraphRenderer::addPending(const PendingChange& change) noexcept
{
    if (m_pendingCount == m_pending.size())
        return false;
    // Kept in the order of their frames, and those on one frame in the order they were asked in.
    auto end = m_pending.begin() + m_pendingCount;
    auto at = std::upper_bound(m_pending.begin(), end, change.frameOffset,
        [](std::size_t frame, const PendingChange& pending) { return frame < pending.frameOffset; });
    std::move_backward(at, end, end + 1);
    *at = change;
    ++m_pendingCount;
    return true;
}

void GraphRenderer::start(const PlayRequest& play, std::size_t frameOffset, Onset onset) noexcept
{
    // Two loops never sound at full level together: the new play waits for every fade, unless it must
    // begin on its line.
    std::size_t fading = 0;
    if (onset == Onset::AfterFades) {
        for (const auto* voice : m_voices)
            fading = std::max(fading, voice->fadeFramesLeft());
    }
    auto& voice = *play.voice;
    voice.start(*play.audio, play.fromFrame, play.endFrame, play.repeats, play.rate, play.head, play.stream,
        play.generation, fading, onset);
    m_ownGrid.begin(voice, play.generation, m_cycle.firstFrame + frameOffset + voice.framesBeforeStart(),
        play.fromFrame, play.audio->frameCount());
}

void GraphRenderer::apply(const VoiceCommand& command, std::optional<BeatPosition> grid) noexcept
{
    switch (command.kind) {
    case VoiceCommand::Kind::Play:
        // The start fades out the loop whose stop waits itself.
        m_waitingStop = {};
        if (command.play.onGrid)
            waitOrStart(command.play, 0, grid);
        else
            start(command.play, 0, Onset::AfterFades);
        return;
    case VoiceCommand::Kind::Stop:
        if (m_waitingStop.voice == command.play.voice)
            m_waitingStop = {};
        if (m_waiting.play.voice == command.play.voice && m_waiting.play.generation == command.play.generation)
            dropWaiting();
        else
            command.play.voice->stop(command.play.generation);
        return;
    case VoiceCommand::Kind::StopOnGrid:
        // One change waits at a time: the stop replaces a start that waits.
        dropWaiting();
        m_waitingStop = { command.play.voice, command.play.generation, std::nullopt };
        return;
    case VoiceCommand::Kind::CancelStopOnGrid:
        if (m_waitingStop.voice == command.play.voice && m_waitingStop.generation == command.play.generation)
            m_waitingStop = {};
        return;
    }
}

void GraphRenderer::applyPending(const PendingChange& pending, std::size_t frameOffset) noexcept
{
    if (pending.stopsPlay) {
        auto& voice = *pending.play.voice;
        // A play that reached its end meanwhile has nothing left to fade.
        if (voice.sounds(pending.play.generation)) {
            voice.stop(pending.play.generation);
            tell(VoiceEvent::Kind::StoppedOnGrid, voice, pending.play.generation);
        }
        return;
    }
    for (auto* other : m_voices) {
        if (other != pending.play.voice)
            other->fadeOut();
    }
    if (!pending.play.voice)
        return;
    auto& voice = *pending.play.voice;
    auto play = pending.play;
    // A start on the grid was counted when it was asked for.
    if (!play.onGrid)
        play.generation = voice.beginPlay();
    start(play, frameOffset, pending.onset);
    tell(VoiceEvent::Kind::StartedOnAudioThread, voice, play.generation);
}

std::optional<BeatPosition> GraphRenderer::gridPosition(const CycleTiming& cycle) noexcept
{
    // The sounding loop's grid follows every cycle, so that it anchors again on the cycle of a rate move.
    auto own = m_ownGrid.position(cycle);
    if (!hasLaunchGrid() && !m_waiting.play.voice)
        return std::nullopt;
    // A shared grid that is lost for now (no peer, no master, no clock) leaves the loop's own.
    if (auto* source = m_source.load(std::memory_order_acquire)) {
        if (auto shared = source->position(cycle))
            return shared;
    }
    return own;
}

void GraphRenderer::waitOrStart(
    const PlayRequest& play, std::size_t frameOffset, std::optional<BeatPosition> grid) noexcept
{
    if (grid) {
        dropWaiting();
        m_waiting = { play, std::nullopt };
        return;
    }
    if (addPending({ play, frameOffset, Onset::AfterFades }))
        return;
    if (play.stream)
        play.stream->finish();
    play.voice->drop(play.generation);
}

void GraphRenderer::takeGridStarts(std::optional<BeatPosition> grid) noexcept
{
    // In the order of their frames: a later start replaces the one that waits, a later stop of every loop
    // cancels it, and either replaces a stop that waits. Without a grid, the starts stay where they were
    // asked for.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < m_pendingCount; ++index) {
        const auto& pending = m_pending[index];
        m_waitingStop = {};
        if (!pending.play.voice)
            dropWaiting();
        if (grid && pending.play.voice && pending.play.onGrid) {
            waitOrStart(pending.play, pending.frameOffset, grid);
            continue;
        }
        m_pending[kept++] = pending;
    }
    m_pendingCount = kept;
}

void GraphRenderer::placeWaiting(std::optional<BeatPosition> grid) noexcept
{
    if (!m_waiting.play.voice)
        return;
    auto beatsPerLine = m_beatsPerLine.load(std::memory_order_relaxed);
    if (!grid || beatsPerLine == 0) {
        // The grid has gone: nothing is left to be in time with.
        auto play = m_waiting.play;
        m_waiting = {};
        waitOrStart(play, 0, std::nullopt);
        return;
    }
    if (grid->beatsPerFrame <= 0)
        return;
    if (!m_waiting.lineBeat) {
        m_waiting.lineBeat = nextLineBeat(*grid, beatsPerLine);
        if (m_legato.load(std::memory_order_relaxed))
            moveToLegato(m_waiting, *grid);
    }
    auto at = lineFrame(*m_waiting.lineBeat, *grid, m_cycle.frames);
    // With no room, it tries again in the next cycle, at once.
    if (at && addPending({ m_waiting.play, *at, Onset::OnItsFrame }))
        m_waiting = {};
}

void GraphRenderer::placeWaitingStop(std::optional<BeatPosition> grid) noexcept
{
    if (!m_waitingStop.voice)
        return;
    auto beatsPerLine = m_beatsPerLine.load(std::memory_order_relaxed);
    // With no grid there is nothing to be in time with: the stop is at once.
    std::optional<std::size_t> at = 0;
    if (grid && beatsPerLine > 0) {
        if (grid->beatsPerFrame <= 0)
            return;
        if (!m_waitingStop.lineBeat)
            m_waitingStop.lineBeat = nextLineBeat(*grid, beatsPerLine);
        at = lineFrame(*m_waitingStop.lineBeat, *grid, m_cycle.frames);
    }
    PlayRequest stopped;
    stopped.voice = m_waitingStop.voice;
    stopped.generation = m_waitingStop.generation;
    if (at && addPending({ stopped, *at, Onset::OnItsFrame, true }))
        m_waitingStop = {};
}

void GraphRenderer::moveToLegato(WaitingStart& waiting, const BeatPosition& grid) noexcept
{
    auto& play = waiting.play;
    auto own = m_ownGrid.position(m_cycle);
    double beats = play.voice->beats();
    auto loopFrames = play.audio->frameCount();
    if (!own || beats <= 0 || loopFrames == 0)
        return;
    // Where the sounding loop will stand at the line, at the pace of both grids until then.
    double framesToLine = (*waiting.lineBeat - grid.beat) / grid.beatsPerFrame;
    double beat = own->beat + framesToLine * own->beatsPerFrame;
    if (beat < 0)
        return;
    auto fromFrame = std::min(
        static_cast<std::size_t>(std::llround(std::fmod(beat, beats) / beats * static_cast<double>(loopFrames))),
        loopFrames - 1);
    if (fromFrame == play.fromFrame)
        return;
    // The head and the whole play stretched ahead start only at the first frame, and a stream where its
    // play does: the play takes a stream of its own from there, or keeps its first frame.
    if (play.stream || play.rate != 1.0) {
        auto* stream = m_streams.take();
        if (!stream)
            return;
        stream->begin(*play.audio, fromFrame, play.endFrame, play.repeats, play.rate, play.voice->liveRate(),
            play.rate == 1.0 ? StretchStream::noIndex : 0);
        if (play.stream)
            play.stream->finish();
        play.stream = stream;
    }
    play.head = nullptr;
    play.fromFrame = fromFrame;
}

void GraphRenderer::dropWaiting() noexcept
{
    if (!m_waiting.play.voice)
        return;
    if (m_waiting.play.stream)
        m_waiting.play.stream->finish();
    m_waiting.play.voice->drop(m_waiting.play.generation);
    m_waiting = {};
}

void GraphRenderer::render(float* left, float* right, std::size_t frames) noexcept
{
    m_cycle = { m_frame, frames, m_sampleRate, m_output ? m_output->latencyFrames() : 0,
        m_output ? m_output->cycleStartMicros() : 0 };
    m_frame += frames;
    auto grid = gridPosition(m_cycle);
    takeGridStarts(grid);
    VoiceCommand command;
    while (m_commands.pop(command))
        apply(command, grid);
    // Frames for this cycle, and for a cross-over that begins in it.
    if (m_timing == StretchTiming::InCycle)
        m_streams.forEach([&](StretchStream& stream) { stream.work(frames + Play::crossFrames, 0); });

    placeWaiting(grid);
    placeWaitingStop(grid);
    // Starts and stops asked for by the audio thread, and starts on the grid's lines, split the cycle at
    // their frames.
    std::size_t done = 0;
    for (std::size_t index = 0; index < m_pendingCount; ++index) {
        auto at = std::min(m_pending[index].frameOffset, frames);
        mix(left + done, right + done, at - done);
        done = at;
        applyPending(m_pending[index], at);
    }
    m_pendingCount = 0;
    mix(left + done, right + done, frames - done);
    if (m_worker)
        m_worker->wake();
}

void GraphRenderer::mix(float* left, float* right, std::size_t frames) noexcept
{
    PlayScratch scratch { m_scratch.data(), m_scratch.data() + largestBlock,
        m_scratch.data() + 2 * largestBlock, m_scratch.data() + 3 * largestBlock };
    for (std::size_t done = 0; done < frames;) {
        auto block = std::min(largestBlock, frames - done);
        std::fill_n(left + done, block, 0.0f);
        std::fill_n(right + done, block, 0.0f);
        for (auto* voice : m_voices) {
            if (auto ended = voice->renderAdding(left + done, right + done, block, scratch))
                tell(VoiceEvent::Kind::ReachedEnd, *voice, *ended);
        }
        done += block;
    }
}

void GraphRenderer::tell(VoiceEvent::Kind kind, Voice& voice, std::uint32_t generation) noexcept
{
    // Full only when the worker has stalled: the main thread then misses the event.
    (void)m_events.push({ kind, &voice, generation });
}

} // namespace tilebeat

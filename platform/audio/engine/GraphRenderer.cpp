#include "platform/audio/engine/GraphRenderer.h"

#include "platform/audio/engine/Play.h"
#include "platform/audio/engine/Voice.h"
#include "platform/audio/stretch/StretchStream.h"
#include "platform/audio/stretch/StretchStreamPool.h"
#include "platform/pool/WorkerThread.h"

#include <algorithm>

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

void GraphRenderer::setVoices(std::vector<Voice*> voices)
{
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
    return addPending({ play, frameOffset });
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

void GraphRenderer::start(const PlayRequest& play) noexcept
{
    // Two loops never sound at full level together: the new play waits for every fade.
    std::size_t fading = 0;
    for (const auto* voice : m_voices)
        fading = std::max(fading, voice->fadeFramesLeft());
    play.voice->start(*play.audio, play.fromFrame, play.endFrame, play.repeats, play.rate, play.head,
        play.stream, play.generation, fading);
}

void GraphRenderer::apply(const VoiceCommand& command) noexcept
{
    switch (command.kind) {
    case VoiceCommand::Kind::Play:
        start(command.play);
        return;
    case VoiceCommand::Kind::Stop:
        command.play.voice->stop(command.play.generation);
        return;
    }
}

void GraphRenderer::applyPending(const PendingChange& pending) noexcept
{
    for (auto* other : m_voices) {
        if (other != pending.play.voice)
            other->fadeOut();
    }
    if (!pending.play.voice)
        return;
    auto& voice = *pending.play.voice;
    auto play = pending.play;
    play.generation = voice.beginPlay();
    start(play);
    tell(VoiceEvent::Kind::StartedOnAudioThread, voice, play.generation);
}

void GraphRenderer::render(float* left, float* right, std::size_t frames) noexcept
{
    VoiceCommand command;
    while (m_commands.pop(command))
        apply(command);
    // Frames for this cycle, and for a cross-over that begins in it.
    if (m_timing == StretchTiming::InCycle)
        m_streams.forEach([&](StretchStream& stream) { stream.work(frames + Play::crossFrames, 0); });

    // Starts and stops asked for by the audio thread split the cycle at their frames.
    std::size_t done = 0;
    for (std::size_t index = 0; index < m_pendingCount; ++index) {
        auto at = std::min(m_pending[index].frameOffset, frames);
        mix(left + done, right + done, at - done);
        done = at;
        applyPending(m_pending[index]);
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

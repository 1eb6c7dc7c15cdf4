/*
 * Each cycle drains the commands first, then walks the pending starts in frame order, mixing the
 * frames before each one and the rest after the last. Voices make the sound, while this code
 * decides when they start, stop or fade and passes on the ends they report. A stretcher travels
 * inside its command and goes back to the pool here if the command is dropped.
 */
#include "platform/audio/GraphRenderer.h"

#include "platform/audio/StretcherPool.h"
#include "platform/audio/Voice.h"
#include "platform/audio/WorkerThread.h"

#include <algorithm>

namespace tilebeat {

namespace {

// The audio thread renders in blocks of at most this many frames, whatever the output's period.
constexpr std::size_t largestBlock = 4096;

} // namespace

GraphRenderer::GraphRenderer(StretcherPool& pool)
    : m_pool(pool)
    , m_scratch(2 * largestBlock)
{
}

void GraphRenderer::setVoices(std::vector<Voice*> voices)
{
    m_voices = std::move(voices);
}

// Has to run before setVoices replaces the list, since only voices still on it are ended.
void GraphRenderer::endEverything()
{
    // The audio thread is gone: what it would have taken from the queue is dropped here.
    VoiceCommand command;
    while (m_commands.pop(command))
        m_pool.giveBack(command.stretcher);
    m_pendingStartCount = 0;
    for (auto* voice : m_voices)
        voice->end();
}

bool GraphRenderer::send(const VoiceCommand& command)
{
    if (m_commands.push(command))
        return true;
    m_pool.giveBack(command.stretcher);
    return false;
}

bool GraphRenderer::startAt(Voice& voice, const DecodedAudio& audio, std::uint32_t frameOffset) noexcept
{
    // The array is fixed at 16 entries so that nothing is allocated here; a refused start leaves
    // the waiting ones untouched.
    if (m_pendingStartCount == m_pendingStarts.size())
        return false;
    m_pendingStarts[m_pendingStartCount++] = { &voice, &audio, frameOffset };
    return true;
}

void GraphRenderer::apply(const VoiceCommand& command) noexcept
{
    switch (command.kind) {
    case VoiceCommand::Kind::Play:
        command.voice->start(
            *command.audio, command.fromFrame, command.endFrame, command.stretcher, command.generation);
        return;
    case VoiceCommand::Kind::Stop:
        command.voice->stop(command.generation);
        return;
    case VoiceCommand::Kind::HandOver:
        command.voice->handOver(command.stretcher, command.fromFrame, command.generation);
        return;
    }
}

void GraphRenderer::startPending(const PendingStart& start) noexcept
{
    // With several starts in one cycle, each fades the voices of the earlier ones, so the last in
    // frame order wins.
    for (auto* voice : m_voices) {
        if (voice != start.voice)
            voice->fadeOut();
    }
    auto generation = start.voice->beginPlay();
    start.voice->start(*start.audio, 0, start.audio->frameCount(), nullptr, generation);
    tell(VoiceEvent::Kind::StartedOnAudioThread, *start.voice, generation);
}

void GraphRenderer::render(float* left, float* right, std::size_t frames) noexcept
{
    VoiceCommand command;
    while (m_commands.pop(command))
        apply(command);

    // Starts asked for by the audio thread split the cycle at their frames.
    std::sort(m_pendingStarts.begin(), m_pendingStarts.begin() + m_pendingStartCount,
        [](const PendingStart& first, const PendingStart& second) {
            return first.frameOffset < second.frameOffset;
        });
    std::size_t done = 0;
    for (std::size_t index = 0; index < m_pendingStartCount; ++index) {
        // Sorted and clamped offsets never go back, so at - done cannot wrap. With 512 frames and
        // starts at 100 and 600, it mixes 100, starts, mixes 412, starts the second at the cycle's
        // end, and mixes 0.
        auto at = std::min(m_pendingStarts[index].frameOffset, frames);
        mix(left + done, right + done, at - done);
        done = at;
        startPending(m_pendingStarts[index]);
    }
    m_pendingStartCount = 0;
    mix(left + done, right + done, frames - done);
    if (m_worker)
        m_worker->wake();
}

// The scratch buffer holds one largest block per channel, so longer requests are split: 10000
// frames go as 4096, 4096 and 1808. Each block is zeroed first because voices add to it.
void GraphRenderer::mix(float* left, float* right, std::size_t frames) noexcept
{
    float* scratchLeft = m_scratch.data();
    float* scratchRight = scratchLeft + largestBlock;
    for (std::size_t done = 0; done < frames;) {
        auto block = std::min(largestBlock, frames - done);
        std::fill_n(left + done, block, 0.0f);
        std::fill_n(right + done, block, 0.0f);
        for (auto* voice : m_voices) {
            if (auto ended = voice->renderAdding(left + done, right + done, block, scratchLeft, scratchRight))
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

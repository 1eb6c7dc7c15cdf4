#include "platform/audio/stretch/StretchStream.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

// The worker makes frames in blocks of this many.
constexpr std::size_t workBlock = 512;
// The fade from the frames made at the old rate to those of the stretcher started at the new one.
constexpr std::size_t restartFrames = 256;
// A start of the stretcher costs a few milliseconds: while the tempo is dragged, the stretcher starts
// again at most this often, at the latest rate, and keeps its rate in between.
constexpr std::size_t restartSpacing = 2048;

std::size_t framesAt(double rate, std::size_t frames)
{
    return static_cast<std::size_t>(std::llround(static_cast<double>(frames) * rate));
}

} // namespace

StretchStream::StretchStream(unsigned sampleRate)
    : m_stretcher(sampleRate)
    , m_fadeFrom(2 * workBlock)
    , m_fadeTo(2 * workBlock)
{
}

bool StretchStream::tryTake() noexcept
{
    auto expected = State::Free;
    return m_state.compare_exchange_strong(expected, State::Taken, std::memory_order_acq_rel);
}

void StretchStream::begin(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame,
    bool repeats, double startRate, const std::atomic<double>& liveRate, std::size_t ownUntil) noexcept
{
    m_audio = &audio;
    m_fromFrame = fromFrame;
    m_endFrame = endFrame;
    // Nothing to repeat is a play that ends at once.
    m_repeats = repeats && endFrame > fromFrame;
    m_startRate = startRate;
    m_liveRate = &liveRate;
    m_ring.clear();
    m_ring.takeBackFrom(0);
    m_readIndex.store(0, std::memory_order_relaxed);
    m_wanted.store(ownUntil == 0 ? Wanted::Now : Wanted::Nothing, std::memory_order_relaxed);
    m_ownUntil.store(ownUntil, std::memory_order_relaxed);
    m_endIndex.store(noIndex, std::memory_order_relaxed);
    m_state.store(State::Begun, std::memory_order_release);
}

void StretchStream::work(std::size_t lead, std::size_t passes)
{
    switch (m_state.load(std::memory_order_acquire)) {
    case State::Free:
    case State::Taken:
        return;
    case State::Begun: {
        auto begun = State::Begun;
        // The play may have ended already: the stream is then finished, and given back next time.
        if (!m_state.compare_exchange_strong(begun, State::Running, std::memory_order_acq_rel))
            return;
        [[fallthrough]];
    }
    case State::Running:
        produce(lead, passes);
        return;
    case State::Finished:
        rest();
        m_state.store(State::Free, std::memory_order_release);
        return;
    }
}

void StretchStream::produce(std::size_t lead, std::size_t passes)
{
    while (m_state.load(std::memory_order_acquire) == State::Running) {
        auto readIndex = m_readIndex.load(std::memory_order_acquire);
        auto wanted = m_wanted.load(std::memory_order_relaxed);
        auto ownUntil = m_ownUntil.load(std::memory_order_relaxed);
        double rate = m_liveRate->load(std::memory_order_relaxed);
        // New frames are heard from here: a play that waits for them sounds nothing meanwhile.
        auto heardFrom = wanted == Wanted::Now ? readIndex : readIndex + passes;
        if (wanted == Wanted::Nothing && rate == m_startRate && ownUntil > heardFrom + lead) {
            rest();
            return;
        }
        if (m_endIndex.load(std::memory_order_relaxed) != noIndex)
            return;
        auto first = m_ring.first();
        if (!m_stretching.load(std::memory_order_relaxed) || first == noIndex || m_madeIndex < readIndex
            || heardFrom < first) {
            // Where the play's own frames end, it goes on with the stream's.
            startAt(std::min(heardFrom, ownUntil), rate);
            continue;
        }
        auto restartIndex = std::clamp(heardFrom, m_segment.index, m_madeIndex);
        // A restart fades from the frames made at the old rate: they are made first.
        bool restarts = rate != m_segment.rate && restartIndex >= m_segment.index + restartSpacing;
        if (restarts && m_madeIndex >= restartIndex + restartFrames) {
            restartAt(restartIndex, rate);
            continue;
        }
        auto oldest = std::max(first, readIndex);
        if (!restarts
            && (m_madeIndex >= readIndex + lead || m_madeIndex - oldest + workBlock > StretchRing::capacity))
            return;
        make();
    }
}

void StretchStream::make()
{
    float* left = m_fadeTo.data();
    float* right = m_fadeTo.data() + workBlock;
    auto made = m_stretcher.render(left, right, workBlock);
    m_ring.write(m_madeIndex, left, right, made);
    madeUntil(m_madeIndex + made, made < workBlock);
}

void StretchStream::startAt(std::size_t index, double rate)
{
    // The play copies its own frames up to `index`: the loop's at 1.0, or a head's or a copy's, which
    // stand for input frames at the start rate, exactly at 1.0 and within a few frames for a head.
    auto input = framesAt(m_startRate, index);
    // A play's first frame fades in from the loop's own; a later one is crossed over to by the play.
    preRoll(input, rate, index == 0 ? Stretcher::Start::FromLoopFrames : Stretcher::Start::Stretched);
    m_endIndex.store(noIndex, std::memory_order_relaxed);
    m_ring.startAt(index);
    m_madeIndex = index;
    m_segment = { index, input, rate };
    m_stretching.store(true, std::memory_order_release);
}

void StretchStream::restartAt(std::size_t index, double rate)
{
    auto input = m_segment.input + framesAt(m_segment.rate, index - m_segment.index);
    if (!m_repeats && m_fromFrame + input >= m_endFrame) {
        // The frames made hold the play's end already.
        m_segment.rate = rate;
        return;
    }
    float* fromLeft = m_fadeFrom.data();
    float* fromRight = m_fadeFrom.data() + workBlock;
    float* toLeft = m_fadeTo.data();
    float* toRight = m_fadeTo.data() + workBlock;
    m_ring.readBack(index, fromLeft, fromRight, restartFrames);
    preRoll(input, rate, Stretcher::Start::Stretched);
    auto made = m_stretcher.render(toLeft, toRight, restartFrames);
    for (std::size_t frame = 0; frame < made; ++frame) {
        float toNew = static_cast<float>(frame + 1) / restartFrames;
        toLeft[frame] = fromLeft[frame] + (toLeft[frame] - fromLeft[frame]) * toNew;
        toRight[frame] = fromRight[frame] + (toRight[frame] - fromRight[frame]) * toNew;
    }
    m_ring.takeBackFrom(index);
    m_ring.write(index, toLeft, toRight, made);
    m_segment = { index, input, rate };
    madeUntil(index + made, made < restartFrames);
}

void StretchStream::preRoll(std::size_t input, double rate, Stretcher::Start start)
{
    if (!m_repeats) {
        m_stretcher.preRoll(*m_audio, m_fromFrame + input, m_endFrame, rate, start);
        return;
    }
    m_stretcher.preRoll(
        *m_audio, m_fromFrame + input % (m_endFrame - m_fromFrame), m_endFrame, rate, start, m_fromFrame);
}

void StretchStream::rest() noexcept
{
    if (!m_stretching.load(std::memory_order_relaxed))
        return;
    m_ring.clear();
    m_stretching.store(false, std::memory_order_release);
}

void StretchStream::madeUntil(std::size_t index, bool ended) noexcept
{
    m_madeIndex = index;
    m_ring.readyUntil(index);
    if (ended)
        m_endIndex.store(index, std::memory_order_release);
}

bool StretchStream::endsBefore(std::size_t index) const noexcept
{
    return index >= m_endIndex.load(std::memory_order_acquire);
}

void StretchStream::consumedUpTo(std::size_t index, Wanted wanted, std::size_t ownUntil) noexcept
{
    m_wanted.store(wanted, std::memory_order_relaxed);
    m_ownUntil.store(ownUntil, std::memory_order_relaxed);
    m_readIndex.store(index, std::memory_order_release);
}

} // namespace tilebeat

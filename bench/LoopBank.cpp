/*
 * Builds the application's loop model over a real engine whose output the caller pulls, so the
 * caller decides when audio is rendered. The constructor installs the engine before it creates the
 * model, and the destructor undoes both in reverse. The wait methods poll what the players have
 * stretched against the model's current rate, so they belong after a rate change.
 */
#include "bench/LoopBank.h"

#include "bench/Measure.h"
#include "bench/PlayedFrames.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/LoopHead.h"
#include "platform/outputs/OfflineOutput.h"

#include <stdexcept>

namespace tilebeat {

// The engine owns the output through the unique_ptr; m_output is a borrowed pointer kept for pull,
// and has to be declared before m_engine, which is initialised from it.
LoopBank::LoopBank(const std::filesystem::path& resources, double rate, StretchTiming timing,
    std::optional<unsigned> periodFrames)
    : m_output(periodFrames ? new OfflineOutput(*periodFrames) : new OfflineOutput)
    , m_engine(m_session, std::unique_ptr<OutputDriver>(m_output), timing)
    , m_services(resources)
    , m_tempo(static_cast<float>(rate), 0.5f, 1.5f)
    , m_volume(1.0f, 0.0f, 1.0f)
{
    AudioEngine::install(&m_engine);
    m_model.emplace(m_tempo, m_volume);
}

LoopBank::~LoopBank()
{
    // The model goes while the engine it was built under is still installed.
    m_model.reset();
    AudioEngine::install(nullptr);
}

const DecodedAudio& LoopBank::decoded(std::size_t index) const
{
    return static_cast<FilePlayer&>(*m_model->loopPlayers().at(index)).audio();
}

double LoopBank::decodedBytes() const
{
    double bytes = 0;
    // Two channels of 4-byte floats: 44100 frames count as 352800 bytes.
    for (std::size_t index = 0; index < m_model->loopCount(); ++index)
        bytes += static_cast<double>(decoded(index).frameCount() * 2 * sizeof(float));
    return bytes;
}

void LoopBank::setRate(double rate)
{
    m_model->setRate(static_cast<float>(rate));
}

void LoopBank::waitForHeads()
{
    for (std::size_t index = 0; index < m_model->loopCount(); ++index) {
        auto& player = static_cast<FilePlayer&>(*m_model->loopPlayers()[index]);
        // Read back from the model because setRate narrows to float: 1.1 becomes about 1.10000002,
        // which would fail the exact comparison below.
        double rate = m_model->rate();
        auto ready = [&] {
            const auto* head = player.heads().current();
            return rate == 1.0 || (head && head->rate == rate);
        };
        // Each loop gets ten seconds of its own, and running out of them is not reported.
        for (double deadline = wallSeconds() + 10; !ready() && wallSeconds() < deadline;)
            sleepUntil(wallSeconds() + 0.005);
    }
}

void LoopBank::waitForCopy(std::size_t index)
{
    auto& player = static_cast<FilePlayer&>(*m_model->loopPlayers().at(index));
    double rate = m_model->rate();
    auto ready = [&] {
        const auto* copy = player.voice().copy();
        return copy && copy->rate == rate;
    };
    for (double deadline = wallSeconds() + 30; !ready() && wallSeconds() < deadline;)
        sleepUntil(wallSeconds() + 0.005);
}

const std::vector<float>& LoopBank::framesPlayedAtRest(std::size_t index)
{
    // Qualified, since the member's own name hides the free function.
    return tilebeat::framesPlayedAtRest(
        static_cast<FilePlayer&>(*m_model->loopPlayers().at(index)), m_model->rate());
}

void LoopBank::pull(float* left, float* right, std::size_t frames)
{
    m_output->pull(left, right, frames);
}

} // namespace tilebeat

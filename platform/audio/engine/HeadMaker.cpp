#include "platform/audio/engine/HeadMaker.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/Stretcher.h"

#include <algorithm>

namespace tilebeat {

namespace {

// Heads start at once: a tap may come right after a move. A move after it stops them within a block.
constexpr auto restTime = std::chrono::milliseconds(0);
// A head that found every earlier head still read looks again after this long.
constexpr auto retryTime = std::chrono::milliseconds(100);

bool needsHead(FilePlayer& player)
{
    double rate = player.voice().rate();
    if (rate == 1.0 || !player.prepared())
        return false;
    const auto* head = player.heads().current();
    return !head || head->rate != rate;
}

} // namespace

HeadMaker::HeadMaker(unsigned sampleRate, std::size_t jobCount)
    : m_sampleRate(sampleRate)
    , m_jobs(Work::Heads, jobCount, restTime, [this] { makeHeads(); })
{
}

HeadMaker::~HeadMaker()
{
    std::lock_guard guard(m_lock);
    m_stopping = true;
    ++m_generation;
}

void HeadMaker::setPlayers(std::vector<std::shared_ptr<FilePlayer>> players)
{
    std::unique_lock guard(m_lock);
    ++m_generation;
    m_headMade.wait(guard, [&] { return m_claimed.empty(); });
    m_order.setLoops(std::move(players));
    m_jobs.moved();
}

void HeadMaker::changed()
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_jobs.moved();
}

void HeadMaker::played(const FilePlayer& player)
{
    std::lock_guard guard(m_lock);
    m_order.played(player);
    m_jobs.moved();
}

std::shared_ptr<FilePlayer> HeadMaker::claimLoop() const
{
    std::shared_ptr<FilePlayer> best;
    for (const auto& player : m_order.loops()) {
        if (m_order.soon(*player) && needsHead(*player)
            && std::find(m_claimed.begin(), m_claimed.end(), player) == m_claimed.end()
            && (!best || m_order.rank(*player) < m_order.rank(*best)))
            best = player;
    }
    return best;
}

void HeadMaker::makeHeads()
{
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        if (!m_jobs.rest())
            return;
        auto player = claimLoop();
        if (!player)
            break;
        m_claimed.push_back(player);
        double rate = player->voice().rate();
        auto generation = m_generation.load();
        guard.unlock();
        // A stretcher of its own for each head: one started again at the ratio it had softens the head's
        // first frames.
        Stretcher stretcher(m_sampleRate);
        auto& voice = player->voice();
        bool cancelled = false;
        bool made = player->heads().make(
            *player->prepared(), rate, stretcher, [&](const LoopHead* head) { return voice.reads(head); },
            [&] { return cancelled = m_generation.load() != generation || voice.rate() != rate; });
        guard.lock();
        m_claimed.erase(std::find(m_claimed.begin(), m_claimed.end(), player));
        m_headMade.notify_all();
        if (cancelled)
            ++m_dropped;
        else if (!made) {
            // The loop's earlier heads may still sound: the head is made once one of them is free.
            m_jobs.runAgainAt(RestingJobs::Clock::now() + retryTime);
            return;
        }
    }
    m_jobs.ended();
}

} // namespace tilebeat

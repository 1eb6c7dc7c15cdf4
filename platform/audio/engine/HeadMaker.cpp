#include "platform/audio/engine/HeadMaker.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/Stretcher.h"

#include <algorithm>
#include <optional>

namespace tilebeat {

namespace {

// A tempo that has not moved for this long is taken to rest: heads made while it moves would be
// thrown away at once.
constexpr auto restTime = std::chrono::milliseconds(150);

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
}

void HeadMaker::setPlayers(std::vector<std::shared_ptr<FilePlayer>> players)
{
    std::unique_lock guard(m_lock);
    m_headMade.wait(guard, [&] { return m_claimed.empty(); });
    m_players = std::move(players);
    m_jobs.moved();
}

void HeadMaker::changed()
{
    std::lock_guard guard(m_lock);
    m_jobs.moved();
}

std::shared_ptr<FilePlayer> HeadMaker::claimLoop() const
{
    for (const auto& player : m_players) {
        if (std::find(m_claimed.begin(), m_claimed.end(), player) == m_claimed.end() && needsHead(*player))
            return player;
    }
    return nullptr;
}

void HeadMaker::makeHeads()
{
    std::optional<Stretcher> stretcher;
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        if (!m_jobs.rest())
            return;
        auto player = claimLoop();
        if (!player)
            break;
        m_claimed.push_back(player);
        double rate = player->voice().rate();
        guard.unlock();
        if (!stretcher)
            stretcher.emplace(m_sampleRate);
        player->heads().make(*player->prepared(), rate, *stretcher);
        guard.lock();
        m_claimed.erase(std::find(m_claimed.begin(), m_claimed.end(), player));
        m_headMade.notify_all();
    }
    m_jobs.ended();
}

} // namespace tilebeat

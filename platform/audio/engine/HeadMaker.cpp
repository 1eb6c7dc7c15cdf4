#include "platform/audio/engine/HeadMaker.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/Stretcher.h"

#include <algorithm>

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

HeadMaker::HeadMaker(unsigned sampleRate, std::size_t threadCount)
    : m_rest(restTime)
{
    for (std::size_t index = 0; index < threadCount; ++index)
        m_threads.emplace_back([this, sampleRate] { run(sampleRate); });
}

HeadMaker::~HeadMaker()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void HeadMaker::setPlayers(std::vector<FilePlayer*> players)
{
    // Waits for the heads being made, which may be of loops that are about to go.
    std::unique_lock guard(m_lock);
    m_wake.wait(guard, [&] { return m_claimed.empty(); });
    m_players = std::move(players);
    guard.unlock();
    changed();
}

void HeadMaker::changed()
{
    m_rest.moved(m_lock, m_wake);
}

FilePlayer* HeadMaker::claimLoop()
{
    for (auto* player : m_players) {
        if (std::find(m_claimed.begin(), m_claimed.end(), player) == m_claimed.end() && needsHead(*player))
            return player;
    }
    return nullptr;
}

void HeadMaker::run(unsigned sampleRate)
{
    Stretcher stretcher(sampleRate);
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        if (!m_rest.rests(guard, m_wake))
            continue;
        auto* player = claimLoop();
        if (!player) {
            m_wake.wait(guard);
            continue;
        }
        m_claimed.push_back(player);
        double rate = player->voice().rate();
        guard.unlock();
        player->heads().make(*player->prepared(), rate, stretcher);
        guard.lock();
        m_claimed.erase(std::find(m_claimed.begin(), m_claimed.end(), player));
        m_wake.notify_all();
    }
}

} // namespace tilebeat

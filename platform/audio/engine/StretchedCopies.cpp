#include "platform/audio/engine/StretchedCopies.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/OfflineStretch.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tilebeat {

namespace {

// A tempo that has not moved for this long is taken to rest: a slider dragged stops for less.
constexpr auto restTime = std::chrono::milliseconds(300);
// A copy taken back may still be in a play command on its way to the audio thread for this long.
constexpr auto commandTime = std::chrono::seconds(1);

std::size_t bytesOf(std::size_t frames)
{
    return 2 * frames * sizeof(float);
}

std::size_t copyBytes(const DecodedAudio& audio, double rate)
{
    return bytesOf(static_cast<std::size_t>(static_cast<double>(audio.frameCount()) / rate) + 1);
}

} // namespace

StretchedCopies::StretchedCopies(std::size_t jobCount)
    : m_jobs(Work::Copies, jobCount, restTime, [this] { makeCopies(); })
{
}

StretchedCopies::~StretchedCopies()
{
    std::lock_guard guard(m_lock);
    m_stopping = true;
    ++m_epoch;
}

void StretchedCopies::setPlayers(std::vector<std::shared_ptr<FilePlayer>> players, Frames frames)
{
    std::unique_lock guard(m_lock);
    ++m_epoch;
    m_copyMade.wait(guard, [&] { return m_claimed.empty(); });
    for (std::size_t index = m_copies.size(); index-- > 0;) {
        const auto& player = m_copies[index].player;
        if (frames == Frames::Changed || std::find(players.begin(), players.end(), player) == players.end())
            retire(index);
    }
    // Nothing plays: no play reads a copy taken back.
    freeUnread(true);
    std::erase_if(m_lastPlays, [&](const auto& last) {
        return std::find(players.begin(), players.end(), last.first) == players.end();
    });
    m_players = std::move(players);
    m_jobs.moved();
}

void StretchedCopies::forgetPlayers()
{
    std::unique_lock guard(m_lock);
    ++m_epoch;
    m_copyMade.wait(guard, [&] { return m_claimed.empty(); });
    while (!m_copies.empty())
        retire(m_copies.size() - 1);
    for (auto& retired : m_retired)
        retired.player = nullptr;
    m_players.clear();
    m_lastPlays.clear();
}

void StretchedCopies::changed()
{
    std::lock_guard guard(m_lock);
    m_jobs.moved();
}

std::shared_ptr<FilePlayer> StretchedCopies::held(const FilePlayer& player) const
{
    auto found = std::find_if(m_players.begin(), m_players.end(),
        [&](const auto& candidate) { return candidate.get() == &player; });
    return found == m_players.end() ? nullptr : *found;
}

void StretchedCopies::played(const FilePlayer& player)
{
    std::lock_guard guard(m_lock);
    auto loop = held(player);
    if (!loop)
        return;
    std::erase_if(m_lastPlays, [&](const auto& last) { return last.first == loop; });
    m_lastPlays.emplace_back(loop, ++m_plays);
}

void StretchedCopies::makeNow(FilePlayer& player)
{
    std::unique_lock guard(m_lock);
    auto loop = held(player);
    if (!loop)
        return;
    m_copyMade.wait(
        guard, [&] { return std::find(m_claimed.begin(), m_claimed.end(), loop) == m_claimed.end(); });
    double rate = player.voice().rate();
    const auto* audio = player.prepared();
    if (rate == 1.0 || !audio || copyAtItsRate(player))
        return;
    make(guard, loop, rate, copyBytes(*audio, rate));
}

std::size_t StretchedCopies::bytes() const
{
    std::lock_guard guard(m_lock);
    return heldBytes();
}

std::size_t StretchedCopies::heldBytes() const
{
    std::size_t bytes = m_reservedBytes;
    for (const auto& copy : m_copies)
        bytes += bytesOf(copy.frames->frameCount);
    for (const auto& retired : m_retired)
        bytes += bytesOf(retired.frames->frameCount);
    return bytes;
}

std::size_t StretchedCopies::limitBytes() const
{
    std::size_t bytes = 0;
    for (const auto& player : m_players) {
        if (const auto* audio = player->prepared())
            bytes += bytesOf(audio->frameCount());
    }
    return bytes;
}

std::uint64_t StretchedCopies::rank(const FilePlayer& player) const
{
    auto last = std::find_if(m_lastPlays.begin(), m_lastPlays.end(),
        [&](const auto& entry) { return entry.first.get() == &player; });
    return last == m_lastPlays.end() ? std::numeric_limits<std::uint64_t>::max() : 1 + m_plays - last->second;
}

const StretchedCopies::Copy* StretchedCopies::copyAtItsRate(const FilePlayer& player) const
{
    double rate = player.voice().rate();
    for (const auto& copy : m_copies) {
        if (copy.player.get() == &player && copy.frames->rate == rate)
            return &copy;
    }
    return nullptr;
}

std::shared_ptr<FilePlayer> StretchedCopies::nextLoop() const
{
    std::shared_ptr<FilePlayer> best;
    auto bestRank = std::numeric_limits<std::uint64_t>::max();
    for (const auto& player : m_players) {
        if (player->voice().rate() == 1.0 || !player->prepared() || copyAtItsRate(*player)
            || std::find(m_claimed.begin(), m_claimed.end(), player) != m_claimed.end())
            continue;
        auto playerRank = rank(*player);
        if (!best || playerRank < bestRank) {
            best = player;
            bestRank = playerRank;
        }
    }
    return best;
}

bool StretchedCopies::makeRoom(std::size_t bytes, const FilePlayer& player)
{
    auto limit = limitBytes();
    auto playerRank = rank(player);
    while (heldBytes() + bytes > limit) {
        freeUnread(false);
        if (heldBytes() + bytes <= limit)
            return true;
        // The victim: a copy at a rate its loop no longer plays at, the oldest first; else the copy of
        // the loop least likely to play, if it is less likely than `player`.
        std::optional<std::size_t> victim;
        for (std::size_t index = 0; index < m_copies.size(); ++index) {
            const auto& copy = m_copies[index];
            if (copy.frames->rate != copy.player->voice().rate()
                && (!victim || copy.madeAt < m_copies[*victim].madeAt))
                victim = index;
        }
        if (!victim) {
            for (std::size_t index = 0; index < m_copies.size(); ++index) {
                auto copyRank = rank(*m_copies[index].player);
                if (copyRank > playerRank && (!victim || copyRank > rank(*m_copies[*victim].player)))
                    victim = index;
            }
        }
        if (!victim)
            return false;
        retire(*victim);
    }
    return true;
}

void StretchedCopies::retire(std::size_t index)
{
    auto& copy = m_copies[index];
    auto& voice = copy.player->voice();
    if (voice.copy() == copy.frames.get())
        voice.offerCopy(nullptr);
    m_retired.push_back({ copy.player, std::move(copy.frames), std::chrono::steady_clock::now() });
    m_copies.erase(m_copies.begin() + static_cast<std::ptrdiff_t>(index));
}

void StretchedCopies::freeUnread(bool nothingPlays)
{
    auto now = std::chrono::steady_clock::now();
    std::erase_if(m_retired, [&](const Retired& retired) {
        return nothingPlays
            || (retired.player && now - retired.at > commandTime
                && !retired.player->voice().reads(retired.frames.get()));
    });
}

void StretchedCopies::make(std::unique_lock<std::mutex>& guard, const std::shared_ptr<FilePlayer>& player,
    double rate, std::size_t bytes)
{
    m_claimed.push_back(player);
    m_reservedBytes += bytes;
    auto epoch = m_epoch.load();
    const auto* audio = player->prepared();
    guard.unlock();
    auto stretched = stretchOffline(
        *audio, rate, [&] { return m_epoch.load() != epoch || player->voice().rate() != rate; });
    std::unique_ptr<LoopHead> copy;
    if (stretched) {
        // Made here, outside the lock, as it is as large as the stretched loop.
        copy = std::make_unique<LoopHead>(LoopHead {
            rate, stretched->frameCount(), true, std::move(stretched->left), std::move(stretched->right) });
    }
    guard.lock();
    m_reservedBytes -= bytes;
    m_claimed.erase(std::find(m_claimed.begin(), m_claimed.end(), player));
    if (copy && m_epoch.load() == epoch && player->voice().rate() == rate) {
        player->voice().offerCopy(copy.get());
        m_copies.push_back({ player, std::move(copy), ++m_copiesMade });
    } else {
        ++m_dropped;
        // The rate may be set before the move is told: the next copy waits for the rest all the same.
        m_jobs.moved();
    }
    m_copyMade.notify_all();
}

void StretchedCopies::makeCopies()
{
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        if (!m_jobs.rest())
            return;
        auto player = nextLoop();
        if (!player) {
            // Every copy is made: the job looks again now and then while copies taken back wait to be
            // freed, and ends once there are none.
            freeUnread(false);
            if (m_retired.empty())
                break;
            m_jobs.runAgainAt(std::chrono::steady_clock::now() + commandTime);
            return;
        }
        auto bytes = copyBytes(*player->prepared(), player->voice().rate());
        if (!makeRoom(bytes, *player)) {
            // The copy does not fit for now: it may once a play moves the loop ahead of the others.
            m_jobs.runAgainAt(std::chrono::steady_clock::now() + commandTime);
            return;
        }
        make(guard, player, player->voice().rate(), bytes);
    }
    m_jobs.ended();
}

} // namespace tilebeat

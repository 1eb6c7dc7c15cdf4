#include "platform/audio/engine/StretchedCopies.h"

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/OfflineStretch.h"

#include <algorithm>
#include <malloc.h>
#include <optional>

namespace tilebeat {

namespace {

// A tempo that has not moved for this long is taken to rest: a slider dragged stops for less.
constexpr auto restTime = std::chrono::milliseconds(300);
// A copy taken back may still be in a play command on its way to the audio thread for this long.
constexpr auto commandTime = std::chrono::seconds(1);
// The loops beyond those that can sound soon are stretched once the tempo has not moved for this long:
// a folder of hundreds would otherwise keep the cores busy for a minute after every move.
constexpr auto idleTime = std::chrono::seconds(10);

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
    m_order.setLoops(std::move(players));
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
    m_order.setLoops({});
}

void StretchedCopies::changed()
{
    std::lock_guard guard(m_lock);
    m_jobs.moved();
}

void StretchedCopies::played(const FilePlayer& player)
{
    std::lock_guard guard(m_lock);
    m_order.played(player);
    m_jobs.moved();
}

void StretchedCopies::makeNow(FilePlayer& player)
{
    std::unique_lock guard(m_lock);
    auto loop = m_order.held(player);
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
    for (const auto& player : m_order.loops()) {
        if (const auto* audio = player->prepared())
            bytes += bytesOf(audio->frameCount());
    }
    return bytes;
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
    for (const auto& player : m_order.loops()) {
        if (player->voice().rate() == 1.0 || !player->prepared() || copyAtItsRate(*player)
            || std::find(m_claimed.begin(), m_claimed.end(), player) != m_claimed.end())
            continue;
        if (!best || m_order.rank(*player) < m_order.rank(*best))
            best = player;
    }
    return best;
}

bool StretchedCopies::stretchesBeyondSoon() const
{
    return std::any_of(
        m_claimed.begin(), m_claimed.end(), [&](const auto& player) { return !m_order.soon(*player); });
}

void StretchedCopies::retireLeftBehind()
{
    for (std::size_t index = m_copies.size(); index-- > 0;) {
        const auto& copy = m_copies[index];
        if (copy.frames->rate != copy.player->voice().rate())
            retire(index);
    }
}

bool StretchedCopies::makeRoom(std::size_t bytes, const FilePlayer& player)
{
    auto limit = limitBytes();
    auto playerRank = m_order.rank(player);
    while (heldBytes() + bytes > limit) {
        freeUnread(false);
        if (heldBytes() + bytes <= limit)
            return true;
        // The victim: the copy of the loop least likely to play, if it is less likely than `player`.
        std::optional<std::size_t> victim;
        for (std::size_t index = 0; index < m_copies.size(); ++index) {
            auto copyRank = m_order.rank(*m_copies[index].player);
            if (copyRank > playerRank && (!victim || copyRank > m_order.rank(*m_copies[*victim].player)))
                victim = index;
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
    auto freed = std::erase_if(m_retired, [&](const Retired& retired) {
        return nothingPlays
            || (retired.player && now - retired.at > commandTime
                && !retired.player->voice().reads(retired.frames.get()));
    });
    // The frames of a copy lie in a thread's heap, which keeps the pages freed in it: they go back to
    // the system, so that a tempo moved and back holds no more memory than before.
    if (freed > 0)
        malloc_trim(0);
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
        m_copies.push_back({ player, std::move(copy) });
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
        // The tempo rests: a play at the rates it left is unlikely now.
        retireLeftBehind();
        auto player = nextLoop();
        if (player && !m_order.soon(*player)) {
            // The loops beyond the few are stretched one at a time, by one job, once neither the tempo
            // nor a play has moved for long; until then the job looks again now and then, for a play that
            // brings a loop among the few and for copies taken back that wait to be freed.
            auto idleAt = m_jobs.movedAt() + idleTime;
            auto now = std::chrono::steady_clock::now();
            if (now < idleAt) {
                freeUnread(false);
                m_jobs.runAgainAt(std::min(idleAt, now + commandTime));
                return;
            }
            if (stretchesBeyondSoon())
                break;
        }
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

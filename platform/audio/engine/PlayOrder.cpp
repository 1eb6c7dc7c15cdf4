/*
 * Keeps the played loops latest first beside the list that owns them, and ranks a loop by its
 * place in the first, else in the second.
 */
#include "platform/audio/engine/PlayOrder.h"

#include <algorithm>

namespace tilebeat {

void PlayOrder::setLoops(std::vector<std::shared_ptr<FilePlayer>> loops)
{
    m_loops = std::move(loops);
    // The new loops must be in place by now, as held() searches them.
    std::erase_if(m_played, [&](const FilePlayer* loop) { return !held(*loop); });
}

std::shared_ptr<FilePlayer> PlayOrder::held(const FilePlayer& loop) const
{
    auto found = std::find_if(
        m_loops.begin(), m_loops.end(), [&](const auto& candidate) { return candidate.get() == &loop; });
    return found == m_loops.end() ? nullptr : *found;
}

void PlayOrder::played(const FilePlayer& loop)
{
    if (!held(loop))
        return;
    // Erased first, so that a loop played again moves to the front without being listed twice.
    std::erase(m_played, &loop);
    m_played.insert(m_played.begin(), &loop);
}

std::size_t PlayOrder::rank(const FilePlayer& loop) const
{
    auto played = std::find(m_played.begin(), m_played.end(), &loop);
    if (played != m_played.end())
        return static_cast<std::size_t>(played - m_played.begin());
    auto own = std::find_if(
        m_loops.begin(), m_loops.end(), [&](const auto& candidate) { return candidate.get() == &loop; });
    // Ranks can skip numbers: of loops A, B, C with only A played, B ranks 1 + 1 = 2.
    return m_played.size() + static_cast<std::size_t>(own - m_loops.begin());
}

} // namespace tilebeat

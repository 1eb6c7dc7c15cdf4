#include "platform/audio/files/DecodedAudio.h"

#include <algorithm>

namespace tilebeat {

void DecodedAudio::makeRoom(std::size_t frames, std::size_t expectedFrames)
{
    std::size_t needed = left.size() + frames;
    if (needed <= left.capacity())
        return;
    // Doubling at most, so that the arrays are copied a bounded number of times on the way.
    std::size_t doubled = std::max(needed, 2 * left.size());
    std::size_t room = expectedFrames >= needed ? std::min(expectedFrames, doubled) : doubled;
    left.reserve(room);
    right.reserve(room);
}

} // namespace tilebeat

#pragma once

// What every decoded loop holds, whatever its file declares: as many frames on each side, in arrays no
// more than twice as large. A harness aborts on anything else, which the fuzzer then reports.

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <cstdlib>

inline void expectBoundedStereo(const tilebeat::ErrorOr<tilebeat::DecodedAudio>& decoded)
{
    if (decoded.isError())
        return;
    const auto& audio = decoded.value();
    if (audio.left.size() != audio.right.size() || audio.left.capacity() > 2 * audio.frameCount()
        || audio.right.capacity() > 2 * audio.frameCount())
        std::abort();
}

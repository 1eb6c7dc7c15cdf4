#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"
#include "platform/sound/LoopTempo.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace tilebeat {

// Each loop's tempo, found off the main thread: finding one reads and listens to the whole loop.
// Main thread only.
class LoopTempi : public ProcessWide<LoopTempi> {
public:
    using Found = std::function<void(std::size_t loop, LoopTempo)>;

    virtual ~LoopTempi() = default;

    // Finds the tempo of each of `files`, entry n being loop n; `found` runs on the main thread for
    // each loop whose file could be read, in any order. A new call drops what is left of the last one:
    // its `found` is told no more.
    virtual void findTempi(std::vector<Url> files, Found found) = 0;
};

} // namespace tilebeat

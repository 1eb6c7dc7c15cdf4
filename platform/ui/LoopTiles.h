#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tilebeat {

enum class TileState {
    Inactive,
    Active,
};

// Tiles drawn from a loop's sound, for loops that come without tile images: the waveform, the loop's
// number and its file name. They are painted off the main thread and kept on disk for the next start;
// until a tile is ready, a placeholder stands in for it. Main thread only.
class LoopTiles : public ProcessWide<LoopTiles> {
public:
    virtual ~LoopTiles() = default;

    // The tile of loop `index`, whose sound is `file`, or the placeholder while it is being painted.
    // The image lives as long as the tiles.
    virtual const Image* tileForLoop(std::int64_t index, const Url& file, TileState) = 0;
    // The file on disk that holds that tile, for what shows it outside the window (the media keys);
    // none until the tile is ready there.
    virtual std::optional<Url> tileFileForLoop(std::int64_t index, const Url& file, TileState) const = 0;
    // Runs on the main thread after tiles asked for became ready, a few at a time.
    virtual void setTilesChanged(std::function<void()>) = 0;
};

} // namespace tilebeat

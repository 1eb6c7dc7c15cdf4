#pragma once

#include "loops/LoopControls.h"
#include "platform/ui/MenuItem.h"

#include <cstddef>
#include <vector>

namespace tilebeat {

// The lines of a tile's context menu about its loop's tempo: the tempo, its beats and where it came from;
// half and double (both together, so that the beats still fill the loop); a tempo typed in; and "Detect
// again", which forgets a tempo set. Until the tile's tempo is found it says so, and nothing acts.
std::vector<MenuItem> tileMenu(LoopControls&, std::size_t tile);

} // namespace tilebeat

#pragma once

#include <vector>

namespace tilebeat {

class FilePlayer;

// The player's frames as a play at `rate` reads them once the tempo has rested: the loop itself at 1.0x,
// else the loop stretched whole, if it is within two seconds (a loop whose copy would not fit in the
// copies' memory has none), else its head, waited for. Where a play's first hit sounds is found in these.
const std::vector<float>& framesPlayedAtRest(FilePlayer&, double rate);

} // namespace tilebeat

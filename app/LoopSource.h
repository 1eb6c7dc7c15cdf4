#pragma once

#include "app/CommandLine.h"
#include "platform/core/Url.h"
#include "platform/linux/ResourceDirectory.h"

#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

// The loops that `list` and `render` work on: those of the loop folder the command line names that can
// be opened (the others are named on standard error), else the bundle's, in loop order.
struct LoopSource {
    // None when the folder cannot be listed.
    std::optional<std::vector<Url>> files;
    // The folder they come from, for messages.
    std::string folder;
    // Whether they are the bundle's, which the loop settings keep by their names.
    bool bundled = false;
};

LoopSource loopSourceFor(const ResourceDirectory&, const CommandLine&);

} // namespace tilebeat

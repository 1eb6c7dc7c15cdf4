#pragma once

#include "platform/core/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilebeat {

// What the user asks for from the window about where the loops come from. Main thread only.
class LoopSourceDelegate {
public:
    virtual ~LoopSourceDelegate() = default;

    // One folder, or a set of files, dropped on the window or chosen with the desktop's chooser.
    virtual void openLoops(const std::vector<Url>& folderOrFiles) = 0;
    virtual void openBundledLoops() = 0;
    // The folder whose loops the tiles are, if any: the chooser starts there.
    virtual std::optional<std::string> loopFolderInUse() const = 0;
};

// A view that takes loops from the desktop: folders and files dropped onto it, a menu that opens the
// desktop's folder chooser (also Ctrl+O) or goes back to the bundled loops, and a hint shown while
// it holds no tiles.
class LoopDropTarget {
public:
    virtual ~LoopDropTarget() = default;

    // Not owned; none stops the requests.
    virtual void setLoopSourceDelegate(LoopSourceDelegate*) = 0;
    virtual void setEmptyHint(std::string_view hint) = 0;
};

} // namespace tilebeat

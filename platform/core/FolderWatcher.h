#pragma once

#include "platform/core/ProcessWide.h"

#include <functional>
#include <optional>
#include <string>

namespace tilebeat {

// Tells when the files at the top of a folder change: added, removed, renamed or written. Changes
// that come close together are told once, a fraction of a second after the last. Main thread only.
class FolderWatcher : public ProcessWide<FolderWatcher> {
public:
    virtual ~FolderWatcher() = default;

    // Watches `folder` from now on, in place of the folder watched so far; none watches nothing.
    // `changed` runs on the main thread.
    virtual void watch(const std::optional<std::string>& folder, std::function<void()> changed) = 0;
};

} // namespace tilebeat

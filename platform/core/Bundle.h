#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tilebeat {

// The application's bundled resources: the files at the top of one resources directory.
// Called on the main thread.
class Bundle : public ProcessWide<Bundle> {
public:
    virtual ~Bundle() = default;

    // Every resource whose extension is exactly `extension` (no dot, case-sensitive), directly in the
    // resources directory, in no particular order; none at all when the directory cannot be listed.
    virtual std::optional<std::vector<Url>> urlsForResourcesWithExtension(
        std::string_view extension) const = 0;
    // The path of the resource `name` + "." + `type`, or none when there is no such file.
    virtual std::optional<std::string> pathForResource(
        std::string_view name, std::string_view type) const = 0;
};

} // namespace tilebeat

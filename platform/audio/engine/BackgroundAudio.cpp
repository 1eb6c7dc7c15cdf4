/*
 * Reads the bundle's property list on each call and keeps no result; a failure at any step counts
 * as background audio not being declared.
 */
#include "platform/audio/engine/BackgroundAudio.h"

#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"

#include <algorithm>

namespace tilebeat {

bool bundleDeclaresBackgroundAudio()
{
    if (!Bundle::isInstalled() || !PropertyListReader::isInstalled())
        return false;
    auto path = Bundle::shared().pathForResource("Info", "plist");
    if (!path)
        return false;
    auto information = PropertyListReader::shared().dictionaryWithContentsOfFile(*path);
    if (information.isError())
        return false;
    auto found = information.value().find("UIBackgroundModes");
    if (found == information.value().end())
        return false;
    auto* modes = found->second.as<PropertyListArray>();
    // The casts give null for another type: a value that is no array gives false, and entries that
    // are not strings are passed over.
    return modes && std::any_of(modes->begin(), modes->end(), [](const PropertyListValue& mode) {
        auto* text = mode.as<std::string>();
        return text && *text == "audio";
    });
}

} // namespace tilebeat

#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/PropertyList.h"

#include <functional>
#include <optional>
#include <string>

namespace tilebeat {

// A broadcast of something that happened: its name and, for some names, details under text keys.
struct Notification {
    std::string name;
    std::optional<PropertyListDictionary> userInfo;
};

// Delivers notifications to the observers of their name, within the process. Observers are added on
// the main thread and never removed; notifications may be posted from any thread.
class NotificationCenter : public ProcessWide<NotificationCenter> {
public:
    using Block = std::function<void(const Notification&)>;

    virtual ~NotificationCenter() = default;

    // `block` runs for every notification of that name, on the posting thread, whoever posts it.
    virtual void addObserverForName(std::string name, Block block) = 0;
    // Runs the blocks of the notification's name in the order they were added, before returning.
    virtual void postNotification(const Notification&) = 0;
};

} // namespace tilebeat

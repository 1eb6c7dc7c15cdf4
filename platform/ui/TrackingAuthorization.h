#pragma once

#include "platform/core/ProcessWide.h"

#include <functional>

namespace tilebeat {

enum class TrackingAuthorizationStatus : unsigned {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

// The system's permission for the application to track the user across other companies' applications.
class TrackingAuthorization : public ProcessWide<TrackingAuthorization> {
public:
    virtual ~TrackingAuthorization() = default;

    // False when the system has no such framework; then nothing else here may be called.
    virtual bool isAvailable() const = 0;
    virtual TrackingAuthorizationStatus trackingAuthorizationStatus() const = 0;
    // Asks the user when the status is not determined yet; `completion` may run on any thread.
    virtual void requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)> completion)
        = 0;
};

} // namespace tilebeat

#pragma once

// Tracking authorisation on Linux: the desktop has no such framework, so it is always unavailable,
// as on a system that predates it.

#include "platform/ui/TrackingAuthorization.h"

namespace tilebeat {

class TrackingUnavailable final : public TrackingAuthorization {
public:
    bool isAvailable() const override { return false; }
    TrackingAuthorizationStatus trackingAuthorizationStatus() const override;
    void requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) override;
};

} // namespace tilebeat

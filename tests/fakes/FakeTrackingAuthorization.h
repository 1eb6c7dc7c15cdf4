/*
 * Answers the permission request at once from preset fields and counts the requests.
 */
#pragma once

#include "platform/ui/TrackingAuthorization.h"

namespace tilebeat {

// A tracking framework whose availability, status and answer the test chooses.
struct FakeTrackingAuthorization final : TrackingAuthorization {
    bool isAvailable() const override { return available; }
    TrackingAuthorizationStatus trackingAuthorizationStatus() const override { return status; }
    void requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) override
    {
        ++requests;
        // Runs before the request returns, with no later turn of a queue. `status` stays as it
        // was, so a test that needs it to follow the answer sets it itself.
        completion(answer);
    }

    bool available = true;
    TrackingAuthorizationStatus status = TrackingAuthorizationStatus::NotDetermined;
    TrackingAuthorizationStatus answer = TrackingAuthorizationStatus::Authorized;
    int requests = 0;
};

} // namespace tilebeat

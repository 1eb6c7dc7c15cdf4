/*
 * Both calls do nothing but end in `fatalError`: `isAvailable` is always false here, so a caller
 * must ask it first and stay away.
 */
#include "platform/linux/TrackingUnavailable.h"

#include "platform/core/FatalError.h"

namespace tilebeat {

TrackingAuthorizationStatus TrackingUnavailable::trackingAuthorizationStatus() const
{
    fatalError("tracking authorisation is not available on this system");
}

void TrackingUnavailable::requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)>)
{
    fatalError("tracking authorisation is not available on this system");
}

} // namespace tilebeat

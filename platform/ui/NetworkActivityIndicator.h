#pragma once

#include "platform/core/ProcessWide.h"

namespace tilebeat {

// The application-wide busy indicator that tells the user network work is under way. Main thread only.
class NetworkActivityIndicator : public ProcessWide<NetworkActivityIndicator> {
public:
    virtual ~NetworkActivityIndicator() = default;

    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
};

} // namespace tilebeat

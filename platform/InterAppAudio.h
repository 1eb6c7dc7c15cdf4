#pragma once

namespace tilebeat {

// A remote control of the inter-app audio service; its state tells the service what it shows
// (0 stopped, 1 playing). Called on any thread.
class Trigger {
public:
    virtual ~Trigger() = default;

    virtual void setState(int state) = 0;
};

} // namespace tilebeat

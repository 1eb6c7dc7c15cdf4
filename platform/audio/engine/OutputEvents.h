#pragma once

namespace tilebeat {

// Told when the output goes away (the sound server shut down, the device was unplugged) and when it is
// back. Called on the main thread.
class OutputEvents {
public:
    virtual ~OutputEvents() = default;
    virtual void outputLost() = 0;
    virtual void outputReturned() = 0;
};

} // namespace tilebeat

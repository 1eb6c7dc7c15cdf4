#pragma once

// The system's sleep as an audio-session interruption: logind's PrepareForSleep(true) on the system
// bus begins one, PrepareForSleep(false) after waking ends it. Only logind itself is listened to.
// Without a system bus (a container, a minimal session) nothing happens.
// Needs a running QCoreApplication; the interruptions are posted on the main thread.

#include <memory>

namespace tilebeat {

class SleepInterruptions {
public:
    SleepInterruptions();
    ~SleepInterruptions();

    SleepInterruptions(const SleepInterruptions&) = delete;
    SleepInterruptions& operator=(const SleepInterruptions&) = delete;

    class Receiver;

private:
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace tilebeat

#pragma once

// Which tilebeat saves the settings of a folder (the defaults and the MIDI map). Each tilebeat reads
// them when it starts and writes them back as they change and when it quits, so two side by side
// would each write their own, and the last to quit would overwrite the other's. The first takes a
// lock there (`instance.lock`, held until the process ends, also when it crashes); one started while
// that lock is held does not get it.

#include <filesystem>

namespace tilebeat {

class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& folder);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False while another tilebeat holds the lock. A folder where no lock can be made (read-only, say)
    // holds no settings that this one could overwrite: it counts as held.
    bool isHeld() const { return m_held; }

private:
    int m_descriptor = -1;
    bool m_held = true;
};

} // namespace tilebeat

#pragma once

// A private D-Bus daemon for a test, with the session bus's rules: any client may own any name. It
// listens on a socket of its own under /tmp, ends when the test process ends, and `stop` or the
// destructor end it by its PID.

#include <string>
#include <sys/types.h>

namespace tilebeat {

class DBusDaemon {
public:
    // Returns once clients can connect.
    DBusDaemon();
    ~DBusDaemon();

    DBusDaemon(const DBusDaemon&) = delete;
    DBusDaemon& operator=(const DBusDaemon&) = delete;

    void stop();
    // The address to give clients, as in DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = 0;
    std::string m_address;
};

} // namespace tilebeat

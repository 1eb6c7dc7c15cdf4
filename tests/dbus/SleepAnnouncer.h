#pragma once

// Announces the system's sleep and waking on the system bus, as logind does: PrepareForSleep(true)
// before sleeping, PrepareForSleep(false) after waking, from a connection of its own that owns the name
// "org.freedesktop.login1". The bus is the one DBUS_SYSTEM_BUS_ADDRESS names; a QCoreApplication must
// exist.

namespace tilebeat {

enum class Sender {
    Logind,
    Impostor,
};

// Returns whether the announcement was sent.
bool announcePrepareForSleep(bool sleeping, Sender = Sender::Logind);

} // namespace tilebeat

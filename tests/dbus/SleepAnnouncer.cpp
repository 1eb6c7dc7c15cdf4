/*
 * Sends a single PrepareForSleep signal from a short-lived connection. An Impostor's signal has
 * the same path, interface and member, and differs only in that its sender doesn't own logind's
 * name.
 */
#include "tests/dbus/SleepAnnouncer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tilebeat {

bool announcePrepareForSleep(bool sleeping, Sender sender)
{
    bool sent = false;
    {
        // The inner block destroys this handle before disconnectFromBus, because Qt keeps a
        // connection open while handles to it exist.
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "announcer");
        if (sender == Sender::Logind && !connection.registerService("org.freedesktop.login1"))
            return false;
        auto signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << sleeping;
        sent = connection.send(signal);
        // A round trip: the signal has left before the name is released and the connection closed.
        connection.interface()->call("GetId");
        if (sender == Sender::Logind)
            connection.unregisterService("org.freedesktop.login1");
    }
    QDBusConnection::disconnectFromBus("announcer");
    return sent;
}

} // namespace tilebeat

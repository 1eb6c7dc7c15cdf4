/*
 * Passes a sleep signal from the system bus on as the beginning or end of an audio interruption.
 * The constructor subscribes a Receiver owned by this object, so the subscription ends with it.
 */
#include "platform/dbus/SleepInterruptions.h"

#include "platform/sound/AudioSessionInterruption.h"

#include <QDBusConnection>
#include <QObject>

namespace tilebeat {

class SleepInterruptions::Receiver final : public QObject {
    Q_OBJECT

public slots:
    void prepareForSleep(bool sleeping)
    {
        postAudioSessionInterruption(
            sleeping ? AudioSessionInterruptionType::Began : AudioSessionInterruptionType::Ended);
    }
};

SleepInterruptions::SleepInterruptions()
    : m_receiver(std::make_unique<Receiver>())
{
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // The slot is looked up by its text, so its signature must stay in step with prepareForSleep.
    bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "PrepareForSleep", m_receiver.get(), SLOT(prepareForSleep(bool)));
}

SleepInterruptions::~SleepInterruptions() = default;

} // namespace tilebeat

#include "SleepInterruptions.moc"

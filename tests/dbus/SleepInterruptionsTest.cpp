// The system's sleep, as logind announces it on the system bus, interrupts the audio session.

#include "platform/dbus/SleepInterruptions.h"

#include "platform/AudioSessionInterruption.h"
#include "platform/InProcessNotificationCenter.h"
#include "tests/dbus/BusFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

class SleepInterruptionsTest : public BusFixture {
protected:
    SleepInterruptionsTest()
    {
        NotificationCenter::install(&center);
        center.addObserverForName(
            AVAudioSessionInterruptionNotification, [this](const Notification& notification) {
                types.push_back(
                    *notification.userInfo->at(AVAudioSessionInterruptionTypeKey).as<std::int64_t>());
            });
    }
    ~SleepInterruptionsTest() override { NotificationCenter::install(nullptr); }

    // Announces sleep or waking from a connection of its own, owning `name` when one is given.
    static void announce(bool sleeping, const QString& name)
    {
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "announcer");
        if (!name.isEmpty()) {
            ASSERT_TRUE(connection.registerService(name));
        }
        auto signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << sleeping;
        ASSERT_TRUE(connection.send(signal));
        connection.unregisterService(name);
        QDBusConnection::disconnectFromBus("announcer");
    }

    InProcessNotificationCenter center;
    std::vector<std::int64_t> types;
};

TEST_F(SleepInterruptionsTest, SleepBeginsAnInterruptionAndWakingEndsIt)
{
    SleepInterruptions sleep;
    announce(true, "org.freedesktop.login1");
    ASSERT_TRUE(eventually([&] { return types.size() == 1; }));
    announce(false, "org.freedesktop.login1");
    ASSERT_TRUE(eventually([&] { return types.size() == 2; }));
    EXPECT_THAT(types, ElementsAre(1, 0));
}

TEST_F(SleepInterruptionsTest, TheSameSignalFromAnotherSenderIsIgnored)
{
    SleepInterruptions sleep;
    announce(true, "");
    // A real announcement after it shows that the first one had its chance to arrive.
    announce(false, "org.freedesktop.login1");
    ASSERT_TRUE(eventually([&] { return !types.empty(); }));
    EXPECT_THAT(types, ElementsAre(0));
}

} // namespace

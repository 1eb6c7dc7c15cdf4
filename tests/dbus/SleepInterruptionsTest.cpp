// The system's sleep, as logind announces it on the system bus, interrupts the audio session.

#include "platform/dbus/SleepInterruptions.h"

#include "platform/core/InProcessNotificationCenter.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/dbus/BusFixture.h"
#include "tests/dbus/SleepAnnouncer.h"

#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

// Records the type of each interruption posted to the center, in order of arrival. The center is
// installed before a test creates its SleepInterruptions, so that the signals it turns into
// notifications end up in this list.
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
    // Uninstalls the center before the member is destroyed, so no pointer to it is left behind.
    ~SleepInterruptionsTest() override { NotificationCenter::install(nullptr); }

    InProcessNotificationCenter center;
    std::vector<std::int64_t> types;
};

TEST_F(SleepInterruptionsTest, SleepBeginsAnInterruptionAndWakingEndsIt)
{
    SleepInterruptions sleep;
    ASSERT_TRUE(announcePrepareForSleep(true));
    // The signal comes back through the daemon and is handled only while the event loop runs.
    // Waiting for it before announcing the waking keeps the two steps apart.
    ASSERT_TRUE(eventually([&] { return types.size() == 1; }));
    ASSERT_TRUE(announcePrepareForSleep(false));
    ASSERT_TRUE(eventually([&] { return types.size() == 2; }));
    // 1 is the type for a beginning interruption and 0 for its end.
    EXPECT_THAT(types, ElementsAre(1, 0));
}

TEST_F(SleepInterruptionsTest, TheSameSignalFromAnotherSenderIsIgnored)
{
    SleepInterruptions sleep;
    ASSERT_TRUE(announcePrepareForSleep(true, Sender::Impostor));
    // A real announcement after it shows that the first one had its chance to arrive.
    ASSERT_TRUE(announcePrepareForSleep(false));
    ASSERT_TRUE(eventually([&] { return !types.empty(); }));
    // Had the impostor's signal been accepted, a 1 would stand before this 0.
    EXPECT_THAT(types, ElementsAre(0));
}

} // namespace

// The engine turns the loss and the return of its output into audio-session interruptions.

#include "platform/audio/GraphEngine.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

// An output that goes away and comes back when the test says, on a thread of its own as a driver does.
class VanishingOutput final : public OutputDriver {
public:
    std::string name() const override { return "vanishing"; }
    unsigned sampleRate() const override { return 44100; }
    unsigned periodFrames() const override { return 1024; }
    std::optional<Error> start(AudioRenderer&, unsigned) override { return std::nullopt; }
    void stop() override { }

    void vanish()
    {
        onDriverThread([this] { events()->outputLost(); });
    }
    void comeBack()
    {
        onDriverThread([this] { events()->outputReturned(); });
    }

private:
    static void onDriverThread(const std::function<void()>& event) { std::thread(event).join(); }
};

TEST(OutputLossInterruption, TheOutputGoingAwayBeginsAnInterruptionAndItsReturnEndsIt)
{
    InProcessNotificationCenter center;
    NotificationCenter::install(&center);
    PolledMainQueue queue;
    MainQueue::install(&queue);
    std::vector<std::int64_t> types;
    center.addObserverForName(AVAudioSessionInterruptionNotification, [&](const Notification& notification) {
        types.push_back(*notification.userInfo->at(AVAudioSessionInterruptionTypeKey).as<std::int64_t>());
    });

    LinuxAudioSession session;
    auto output = std::make_unique<VanishingOutput>();
    auto& vanishing = *output;
    GraphEngine engine(session, std::move(output));
    ASSERT_FALSE(engine.start().has_value());

    vanishing.vanish();
    queue.runPendingTasks();
    EXPECT_FALSE(engine.isRunning());
    vanishing.comeBack();
    queue.runPendingTasks();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_THAT(types, ElementsAre(1, 0));

    EXPECT_FALSE(engine.stop().has_value());
    MainQueue::install(nullptr);
    NotificationCenter::install(nullptr);
}

} // namespace

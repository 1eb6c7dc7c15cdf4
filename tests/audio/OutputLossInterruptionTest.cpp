// The engine turns the loss and the return of its output into audio-session interruptions.

#include "platform/audio/GraphEngine.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/support/Eventually.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

// An output that goes away and comes back when the test says: it reports the loss on a thread of its own
// as a driver does, and the base watches for its return.
class VanishingOutput final : public OutputDriver {
public:
    VanishingOutput()
        : VanishingOutput(std::make_shared<std::atomic<bool>>(true))
    {
    }
    std::string name() const override { return "vanishing"; }
    unsigned sampleRate() const override { return 44100; }
    unsigned periodFrames() const override { return 1024; }
    std::optional<Error> start(AudioRenderer&, unsigned) override { return std::nullopt; }
    void stop() override { }

    void vanish()
    {
        *m_back = false;
        std::thread([this] { reportLost(); }).join();
    }
    void comeBack() { *m_back = true; }

private:
    explicit VanishingOutput(std::shared_ptr<std::atomic<bool>> back)
        : OutputDriver([back] { return back->load(); })
        , m_back(std::move(back))
    {
    }

    std::shared_ptr<std::atomic<bool>> m_back;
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
    EXPECT_TRUE(eventually([&] {
        queue.runPendingTasks();
        return !engine.isRunning();
    }));
    EXPECT_THAT(types, ElementsAre(1));
    vanishing.comeBack();
    EXPECT_TRUE(eventually([&] {
        queue.runPendingTasks();
        return engine.isRunning();
    }));
    EXPECT_THAT(types, ElementsAre(1, 0));

    engine.stop();
    MainQueue::install(nullptr);
    NotificationCenter::install(nullptr);
}

} // namespace

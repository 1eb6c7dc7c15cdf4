// The engine turns the loss and the return of its output into audio-session interruptions.

#include "platform/audio/engine/GraphEngine.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/fakes/FakeApplication.h"
#include "tests/fakes/FakeBundle.h"
#include "tests/fakes/FakePropertyListReader.h"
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
    std::optional<Error> start(AudioRenderer&, unsigned) override
    {
        if (m_failedStartsToCome == 0)
            return std::nullopt;
        --m_failedStartsToCome;
        return Error { "not ready yet" };
    }
    void stop() override { }

    void vanish()
    {
        *m_back = false;
        std::thread([this] { reportLost(); }).join();
    }
    // A server may answer before it takes clients: the first starts after its return then fail.
    void comeBack(int failedStarts = 0)
    {
        m_failedStartsToCome = failedStarts;
        *m_back = true;
    }

private:
    explicit VanishingOutput(std::shared_ptr<std::atomic<bool>> back)
        : OutputDriver([back] { return back->load(); })
        , m_back(std::move(back))
    {
    }

    std::shared_ptr<std::atomic<bool>> m_back;
    // Main thread only, as `start` is.
    int m_failedStartsToCome = 0;
};

// The real engine on that output, running.
struct EngineOnVanishingOutput {
    EngineOnVanishingOutput()
        : output(new VanishingOutput)
        , engine(session, std::unique_ptr<OutputDriver>(output))
    {
        EXPECT_FALSE(engine.start().has_value());
    }
    ~EngineOnVanishingOutput() { EXPECT_FALSE(engine.stop().has_value()); }

    LinuxAudioSession session;
    VanishingOutput* output;
    GraphEngine engine;
};

TEST(OutputLossInterruption, TheOutputGoingAwayBeginsAnInterruptionAndItsReturnForGoodEndsIt)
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

    // An output that is back but cannot be started yet is watched for again, and the interruption
    // lasts until it starts.
    vanishing.vanish();
    vanishing.comeBack(2);
    EXPECT_TRUE(eventually([&] {
        queue.runPendingTasks();
        return types.size() >= 4 && engine.isRunning();
    }));
    EXPECT_THAT(types, ElementsAre(1, 0, 1, 0));

    EXPECT_FALSE(engine.stop().has_value());
    MainQueue::install(nullptr);
    NotificationCenter::install(nullptr);
}

// In the background the engine starts again only when the bundle declares background audio.
TEST(OutputLossInterruption, InTheBackgroundTheReturnRestartsOnlyWithBackgroundAudioDeclared)
{
    PolledMainQueue queue;
    MainQueue::install(&queue);
    FakeApplication application;
    application.state = ApplicationState::Background;
    Application::install(&application);
    FakeBundle bundle;
    bundle.paths["Info.plist"] = "/bundle/Info.plist";
    Bundle::install(&bundle);
    FakePropertyListReader reader;
    PropertyListReader::install(&reader);
    // The interruption ends only with the engine running again.
    InProcessNotificationCenter center;
    NotificationCenter::install(&center);
    std::size_t ends = 0;
    center.addObserverForName(AVAudioSessionInterruptionNotification, [&](const Notification& notification) {
        ends += *notification.userInfo->at(AVAudioSessionInterruptionTypeKey).as<std::int64_t>() == 0;
    });

    struct Case {
        PropertyListArray modes;
        bool restarted;
    };
    for (auto& [modes, restarted] : { Case { {}, false }, Case { { { std::string("fetch") } }, false },
             Case { { { std::string("fetch") }, { std::string("audio") } }, true } }) {
        reader.files["/bundle/Info.plist"] = { { "UIBackgroundModes", { modes } } };
        EngineOnVanishingOutput graph;
        graph.output->vanish();
        EXPECT_TRUE(eventually([&] {
            queue.runPendingTasks();
            return !graph.engine.isRunning();
        }));
        testing::internal::CaptureStderr();
        auto endsBefore = ends;
        graph.output->comeBack();
        // The base sees the return within a second; an engine that stays stopped is waited for as long.
        (void)eventually(
            [&] {
                queue.runPendingTasks();
                return graph.engine.isRunning();
            },
            std::chrono::seconds(2));
        auto logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(graph.engine.isRunning(), restarted) << modes.size();
        EXPECT_EQ(logged.find("stays stopped") != std::string::npos, !restarted) << logged;
        EXPECT_EQ(ends > endsBefore, restarted) << modes.size();
    }

    NotificationCenter::install(nullptr);
    PropertyListReader::install(nullptr);
    Bundle::install(nullptr);
    Application::install(nullptr);
    MainQueue::install(nullptr);
}

} // namespace

/*
 * Calls an AppDelegate's launch, foreground, activation and termination callbacks directly and
 * checks what each one leaves behind in the fixture's engine, audio session and defaults. The
 * fixture's members are both the input and the record: a test sets the engine's state or a stored
 * value, makes the call, then reads the logged calls and counters. The engine's call log is not
 * cleared within a test, so later expectations cover the earlier steps too.
 */
#include "app/AppDelegate.h"

#include "tests/audiobus/AudioBusFixture.h"

#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class AppDelegateTest : public AudioBusFixture {
protected:
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, LaunchReturnsTrueOnlyOnceTheControllerIsStarted)
{
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions());
    ASSERT_TRUE(audiobusController);
    // The whole list is matched in order: start has to come last, and one extra call fails the
    // test.
    EXPECT_THAT(interAppAudio.controller->calls, ElementsAre("add no port", "panel 0", "start"));
}

TEST_F(AppDelegateTest, ReturnToTheForegroundStartsOnlyAStoppedEngine)
{
    platform.engine.running = true;
    delegate.applicationWillEnterForeground();
    EXPECT_THAT(platform.engine.calls, IsEmpty());
    EXPECT_THAT(session.calls, IsEmpty());

    // Stopped in the background: started again, and no loop is played.
    platform.engine.running = false;
    delegate.applicationWillEnterForeground();
    // A single "start" across both returns: the one made while the engine ran added nothing.
    EXPECT_THAT(platform.engine.calls, ElementsAre("start"));
    EXPECT_TRUE(platform.engine.running);
}

TEST_F(AppDelegateTest, AFailedStartOnReturnIsDroppedSilentlyAndTriedAgainNextTime)
{
    platform.engine.startError = Error { "no output" };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    delegate.applicationWillEnterForeground();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(platform.engine.running);

    // The same delegate is used again, so a failed start must leave nothing behind that blocks the
    // next attempt.
    platform.engine.startError.reset();
    delegate.applicationWillEnterForeground();
    EXPECT_TRUE(platform.engine.running);
}

TEST_F(AppDelegateTest, BecomingActiveStartsOnlyAStoppedEngineAndLeavesTheDefaults)
{
    platform.defaults.values["fileNameActive"] = std::string("s3");
    platform.engine.running = true;
    delegate.applicationDidBecomeActive();
    EXPECT_THAT(platform.engine.calls, IsEmpty());

    // Its output came back while the window was not focused: started again, and no loop is played.
    platform.engine.running = false;
    delegate.applicationDidBecomeActive();
    EXPECT_THAT(platform.engine.calls, ElementsAre("start"));
    EXPECT_TRUE(platform.engine.running);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s3");
    // The stored loop is neither removed nor written out here, unlike at termination.
    EXPECT_EQ(platform.defaults.synchronizeCount, 0);
}

TEST_F(AppDelegateTest, TerminationForgetsTheRememberedLoopAndSynchronises)
{
    for (bool remembered : { true, false }) {
        SCOPED_TRACE(remembered ? "after loop 3 played" : "with no remembered loop");
        platform.defaults.values.clear();
        // Both passes share one defaults store, so without this reset the second pass would count
        // 2 instead of 1.
        platform.defaults.synchronizeCount = 0;
        if (remembered)
            platform.defaults.values["fileNameActive"] = std::string("s3");
        platform.defaults.values["other"] = std::string("kept");

        delegate.applicationWillTerminate();
        EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
        EXPECT_EQ(platform.defaults.textForKey("other"), "kept");
        // Expected in both passes: the defaults are synchronised even when there was no loop to
        // forget.
        EXPECT_EQ(platform.defaults.synchronizeCount, 1);
        EXPECT_THAT(platform.engine.calls, IsEmpty());
    }
}

} // namespace

/*
 * Checks how the loop model answers the remote trigger, audio interruptions and changes of the
 * connection. Such an event only queues work; the model and the fake engine change when
 * runMainQueue() lets the queue run. The tests then compare the engine's recorded calls, the
 * states shown on the trigger, the remembered loop and the printed text. Since the recorded lists
 * grow through a test, the order of events matters, and some tests clear the engine's calls before
 * the part they look at.
 */
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/fakes/FakeMainQueue.h"
#include "tests/loops/AudioViewModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

// The loop engine with ten loops, as the main screen builds it, and the outside events as the platform
// delivers them: from the trigger, the controller and the notification centre, then through the main
// queue, which the test runs.
class AudioViewModelEventsTest : public AudioViewModelFixture {
protected:
    // The fake queue is installed before build(), so that nothing the model queues can miss it.
    // Building makes engine calls of its own, and they are cleared so that the tests see only what
    // their events cause.
    AudioViewModelEventsTest()
    {
        MainQueue::install(&queue);
        platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3", "s5.mp3", "s6.mp3",
            "s7.mp3", "s8.mp3", "s9.mp3" });
        build();
        platform.engine.calls.clear();
    }
    // This body runs before the queue member is destroyed, so MainQueue is not left pointing at a
    // dead object while the base fixture takes down the rest.
    ~AudioViewModelEventsTest() override { MainQueue::install(nullptr); }

    // The first trigger made; at() throws if the model registered none.
    FakeTrigger& trigger() { return *platform.interAppAudio.madeTriggers.at(0); }
    // Runs what the events queued for the main thread; returns what was printed meanwhile.
    std::string runMainQueue()
    {
        testing::internal::CaptureStdout();
        queue.runAll();
        return testing::internal::GetCapturedStdout();
    }
    std::string fireTrigger()
    {
        trigger().fire();
        return runMainQueue();
    }
    // Posts the user info as given, even when malformed, and leaves the queue for the test to run.
    // interrupt() is the way for well-formed events.
    void postInterruption(std::optional<PropertyListDictionary> userInfo)
    {
        platform.notificationCenter.postNotification(
            { AVAudioSessionInterruptionNotification, std::move(userInfo) });
    }
    std::string interrupt(AudioSessionInterruptionType type)
    {
        postAudioSessionInterruption(type);
        return runMainQueue();
    }
    // The loop's name is stored without its extension, so s0.mp3 is remembered as s0. No value
    // means no loop is remembered.
    std::optional<std::string> rememberedLoop() const
    {
        return platform.defaults.textForKey("fileNameActive");
    }

    FakeMainQueue queue;
};

TEST_F(AudioViewModelEventsTest, SetsUpThePanelThenRegistersAPlayToggleTriggerAtStateZero)
{
    EXPECT_THAT(platform.controller->calls, ElementsAre("panel 0", "add trigger"));
    EXPECT_THAT(platform.interAppAudio.triggerTypes, ElementsAre(SystemTriggerType::PlayToggle));
    // The controller and the model have to hold the very same trigger object, or the states the
    // model sets would not show on the controller's panel.
    EXPECT_EQ(platform.controller->triggers.at(0), model->transportTrigger);
    EXPECT_EQ(&trigger(), model->transportTrigger.get());
    EXPECT_THAT(trigger().states, ElementsAre(0));
}

TEST_F(AudioViewModelEventsTest, TriggerWithNoCurrentLoopDoesNothing)
{
    EXPECT_EQ(fireTrigger(), "");
    EXPECT_TRUE(platform.engine.calls.empty());
    // The one 0 comes from building the model; the fire itself must not add a state.
    EXPECT_THAT(trigger().states, ElementsAre(0));
    EXPECT_FALSE(rememberedLoop());
}

TEST_F(AudioViewModelEventsTest, TriggerWhileIdlePlaysTheCurrentLoop)
{
    model->currentPlayerIndex = 0;
    EXPECT_EQ(fireTrigger(), "Players playing: 1\n");
    EXPECT_THAT(platform.engine.calls, ElementsAre("play s0.mp3 0.000000 0.000000"));
    // The list holds each state ever set: 0 from building, then 1 when the loop starts.
    EXPECT_THAT(trigger().states, ElementsAre(0, 1));
    EXPECT_EQ(rememberedLoop(), "s0");
}

TEST_F(AudioViewModelEventsTest, TriggerAfterANaturalEndReplaysTheLoopFromItsBeginning)
{
    model->currentPlayerIndex = 2;
    play(2);
    player(2).reachEnd();
    fireTrigger();
    EXPECT_EQ(player(2).plays, 2);
    EXPECT_EQ(model->firstPlayingIndex(), 2);
    // The first 1 comes from play() and the second from the replay. The natural end sets no 0 in
    // between, so the trigger decides by what is really playing and not by the state last shown.
    EXPECT_THAT(trigger().states, ElementsAre(0, 1, 1));
}

TEST_F(AudioViewModelEventsTest, TriggerWhilePlayingStopsEverythingAndKeepsTheRememberedLoop)
{
    model->currentPlayerIndex = 3;
    play(3);
    EXPECT_EQ(fireTrigger(), "");
    EXPECT_FALSE(model->firstPlayingIndex());
    EXPECT_THAT(trigger().states, ElementsAre(0, 1, 0));
    EXPECT_EQ(rememberedLoop(), "s3");
    // The current loop is kept after a stop, so the next fire has something to play.
    EXPECT_EQ(model->currentPlayerIndex, 3);
}

TEST_F(AudioViewModelEventsTest, InterruptionBeginningWhileNotConnectedStopsTheLoopsOnly)
{
    model->currentPlayerIndex = 3;
    play(3);
    EXPECT_EQ(interrupt(AudioSessionInterruptionType::Began), "");
    EXPECT_FALSE(model->firstPlayingIndex());
    // No 0 follows, unlike after a stop by the trigger: an interruption stops the players but
    // leaves the shown state at 1.
    EXPECT_THAT(trigger().states, ElementsAre(0, 1));
    EXPECT_EQ(rememberedLoop(), "s3");
}

TEST_F(AudioViewModelEventsTest, InterruptionBeginningWhileConnectedRestartsTheCurrentLoop)
{
    platform.controller->isConnected = true;
    model->currentPlayerIndex = 2;
    play(2);
    EXPECT_EQ(interrupt(AudioSessionInterruptionType::Began), "Players playing: 1\n");
    // Once from play() and once from the interruption. When connected, the beginning of an
    // interruption starts the current loop anew instead of stopping it.
    EXPECT_EQ(player(2).plays, 2);
    EXPECT_EQ(model->firstPlayingIndex(), 2);
}

TEST_F(AudioViewModelEventsTest, InterruptionEndingPlaysTheCurrentLoopWhetherOrNotItPlayedBefore)
{
    model->currentPlayerIndex = 0;
    // Nothing has played yet in this test. The end of an interruption asks only whether there is a
    // current loop, not whether one was stopped.
    EXPECT_EQ(interrupt(AudioSessionInterruptionType::Ended), "Players playing: 1\n");
    EXPECT_EQ(model->firstPlayingIndex(), 0);
    EXPECT_THAT(trigger().states, ElementsAre(0, 1));
}

TEST_F(AudioViewModelEventsTest, InterruptionEndingAfterTheStopButtonPlaysAndRemembersTheLoopAgain)
{
    model->currentPlayerIndex = 4;
    play(4);
    // The remembered loop is cleared by hand, along with stopping the loops, so that its return
    // below can come only from the interruption's end.
    platform.defaults.setURL(std::nullopt, "fileNameActive");
    model->stopAllLoops();
    interrupt(AudioSessionInterruptionType::Ended);
    EXPECT_EQ(model->firstPlayingIndex(), 4);
    EXPECT_EQ(rememberedLoop(), "s4");
}

TEST_F(AudioViewModelEventsTest, InterruptionWithNoCurrentLoopDoesNothing)
{
    // Both interruptions are of the kind that would play a current loop: an end, and a beginning
    // while connected.
    interrupt(AudioSessionInterruptionType::Ended);
    platform.controller->isConnected = true;
    interrupt(AudioSessionInterruptionType::Began);
    EXPECT_TRUE(platform.engine.calls.empty());
}

TEST_F(AudioViewModelEventsTest, InterruptionWithoutAReadableTypeIsIgnored)
{
    model->currentPlayerIndex = 1;
    play(1);
    // Removes the call made by play(1), so that an entry found later must come from one of the
    // interruptions.
    platform.engine.calls.clear();
    // In turn: no user info, an empty one, one with another key, the type as a text, as a truth
    // value, and as integers that name no type. Only an integer of a known type may count.
    const std::optional<PropertyListDictionary> unreadable[] = {
        std::nullopt,
        PropertyListDictionary {},
        PropertyListDictionary { { "AVAudioSessionInterruptionOptionKey", { std::int64_t(1) } } },
        PropertyListDictionary { { AVAudioSessionInterruptionTypeKey, { std::string("1") } } },
        PropertyListDictionary { { AVAudioSessionInterruptionTypeKey, { true } } },
        PropertyListDictionary { { AVAudioSessionInterruptionTypeKey, { std::int64_t(2) } } },
        PropertyListDictionary { { AVAudioSessionInterruptionTypeKey, { std::int64_t(-1) } } },
    };
    for (auto& userInfo : unreadable)
        postInterruption(userInfo);
    runMainQueue();
    // Loop 1 is playing, so an event wrongly taken for a beginning or an end would leave a stop or
    // a play here.
    EXPECT_TRUE(platform.engine.calls.empty());
    EXPECT_EQ(model->firstPlayingIndex(), 1);
}

TEST_F(AudioViewModelEventsTest, OnlyALossOfTheConnectionInTheBackgroundStopsTheEngine)
{
    struct Case {
        ApplicationState state;
        bool connected;
        bool engineStops;
    };
    const Case cases[] = {
        { ApplicationState::Active, false, false },
        { ApplicationState::Inactive, false, false },
        { ApplicationState::Active, true, false },
        { ApplicationState::Background, true, false },
        { ApplicationState::Background, false, true },
    };
    for (auto& each : cases) {
        // The last digit tells whether the case is connected, and the digits before it give the
        // application's state.
        SCOPED_TRACE(static_cast<int>(each.state) * 10 + each.connected);
        // The cases share one model and one engine, so each has to set up the running engine, the
        // empty list of calls and the playing loop for itself.
        platform.engine.running = true;
        platform.engine.calls.clear();
        model->currentPlayerIndex = 5;
        play(5);
        platform.application.state = each.state;
        platform.controller->setConnected(each.connected);
        runMainQueue();
        // Both conditions are needed: losing the connection in the foreground stops nothing, nor
        // does a change in the background that leaves it connected.
        EXPECT_EQ(platform.engine.called("stop engine"), each.engineStops);
        EXPECT_EQ(platform.engine.running, !each.engineStops);
        // The players, the trigger and the remembered loop are left alone.
        EXPECT_EQ(model->firstPlayingIndex(), 5);
        EXPECT_EQ(trigger().states.back(), 1);
        EXPECT_EQ(rememberedLoop(), "s5");
    }
}

TEST_F(AudioViewModelEventsTest, AnObservationWithAnotherContextIsLeftToTheBaseClass)
{
    // In the background and without a connection, an observation the model accepted would stop the
    // engine, so a missing stop shows that it was not accepted.
    platform.application.state = ApplicationState::Background;
    int otherContext = 0;
    // The address of a local variable cannot equal the context the model registered with, and so
    // nothing may even be queued.
    model->observeValueForKeyPath("connected", platform.controller.get(), &otherContext);
    EXPECT_EQ(queue.pending(), 0u);
    runMainQueue();
    EXPECT_FALSE(platform.engine.called("stop engine"));
}

TEST_F(AudioViewModelEventsTest, EventsChangeTheModelOnlyWhenTheMainQueueRuns)
{
    model->currentPlayerIndex = 6;
    std::thread outside([this] {
        trigger().fire();
        postAudioSessionInterruption(AudioSessionInterruptionType::Began);
    });
    // Joining first makes sure that both events have been delivered, so the untouched engine below
    // shows that they are waiting and not merely late.
    outside.join();
    EXPECT_TRUE(platform.engine.calls.empty());
    EXPECT_THAT(trigger().states, ElementsAre(0));

    // In order: the trigger plays loop 6, then the interruption stops it.
    runMainQueue();
    EXPECT_THAT(platform.engine.calls, ElementsAre("play s6.mp3 0.000000 0.000000", "stop s6.mp3"));
}

// Run under the thread sanitizer: the main thread plays and stops while another thread fires the
// trigger; every fire must reach the model on the main thread, once.
TEST_F(AudioViewModelEventsTest, EventsFromAnotherThreadDoNotRaceTheMainThread)
{
    // The count has to be even, or the loop would end up playing and the last state would be 1.
    constexpr int fires = 200;
    model->currentPlayerIndex = 7;
    std::atomic<bool> done = false;
    std::thread outside([this, &done] {
        for (int count = 0; count < fires; ++count)
            trigger().fire();
        done = true;
    });
    testing::internal::CaptureStdout();
    // done is read before pending(), and that order matters: once done is true no further fire can
    // be queued, so an empty queue is then empty for good. The other way round, a fire could slip
    // in between the two checks and be left over.
    while (!done || queue.pending() > 0) {
        queue.runAll();
        // The result is not used. The read gives the thread sanitizer an access on the main thread
        // to compare with those of the firing thread.
        model->firstPlayingIndex();
    }
    outside.join();
    testing::internal::GetCapturedStdout();

    // Each fire toggled once: the even count leaves the loop stopped.
    EXPECT_EQ(trigger().states.size(), std::size_t(1 + fires));
    EXPECT_EQ(trigger().states.back(), 0);
    // The fires play and stop in turn, so 200 of them start the loop 100 times. The states counted
    // above are the first 0 and one for each fire, 201 in all.
    EXPECT_EQ(player(7).plays, fires / 2);
}

// Covers both orders: a fire queued before the model goes and run after it, and events sent when
// it is already gone. What is queued must therefore neither keep the model alive nor use it
// without checking that it still exists.
TEST_F(AudioViewModelEventsTest, EventsArrivingAfterTheModelIsGoneDoNothing)
{
    model->currentPlayerIndex = 1;
    trigger().fire();
    model.reset();
    runMainQueue();
    trigger().fire();
    interrupt(AudioSessionInterruptionType::Ended);
    EXPECT_TRUE(platform.engine.calls.empty());
}

TEST_F(AudioViewModelEventsTest, PlayFindingTheEngineStoppedStartsItFirst)
{
    platform.engine.running = false;
    model->currentPlayerIndex = 8;
    fireTrigger();
    EXPECT_THAT(platform.engine.calls, ElementsAre("start", "play s8.mp3 0.000000 0.000000"));

    // Only the engine is marked as stopped. Loop 8 still counts as playing, which is why the
    // second list has a stop before the play, to start it from the beginning.
    platform.engine.running = false;
    platform.engine.calls.clear();
    interrupt(AudioSessionInterruptionType::Ended);
    EXPECT_THAT(platform.engine.calls, ElementsAre("start", "stop s8.mp3", "play s8.mp3 0.000000 0.000000"));
}

TEST_F(AudioViewModelEventsTest, PlayIsSkippedWhenTheStoppedEngineCannotStart)
{
    platform.engine.running = false;
    platform.engine.startError = Error { "no audio output" };
    model->currentPlayerIndex = 8;
    EXPECT_EQ(fireTrigger(), "no audio output\n");
    EXPECT_EQ(interrupt(AudioSessionInterruptionType::Ended), "no audio output\n");
    // Each event tries to start the engine again, and no play follows a failed start.
    EXPECT_THAT(platform.engine.calls, ElementsAre("start", "start"));
    // A play that was skipped must leave no trace: the trigger stays at 0 and no loop is
    // remembered.
    EXPECT_THAT(trigger().states, ElementsAre(0));
    EXPECT_FALSE(rememberedLoop());
}

} // namespace

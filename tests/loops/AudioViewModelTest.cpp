/*
 * Checks the loop engine on the bundle's loops, from reading the list to playing, stopping and
 * remembering the active loop. The building tests set the files, the sliders or a fault in the
 * engine first and then call build(), because the model takes them in while it is constructed. The
 * fake engine logs its calls as text, so the order of the steps is compared as well as the final
 * state. The playback tests start from eleven loops that are already built, with an empty log, and
 * follow each play to the players, the trigger and the defaults. Writes that the model puts off
 * wait in the fake main queue until a test runs it.
 */
#include "tests/fakes/FakeTrigger.h"
#include "tests/loops/AudioViewModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

using AudioViewModelTest = AudioViewModelFixture;

TEST_F(AudioViewModelTest, BuildsOneChainPerLoopInNumericOrderAndStartsTheEngineBeforePreparing)
{
    platform.bundle.setLoopFiles({ "s2.mp3", "s10.mp3", "s1.mp3" });
    EXPECT_EQ(build(), "s1.mp3\ns2.mp3\ns10.mp3\n");

    // The whole log is compared, so an extra or misplaced call fails too. All files are opened
    // before the first player is made, and the chains are connected before the engine starts. The
    // volume is logged as one value for all loops, the rates as one value per loop.
    EXPECT_THAT(platform.engine.calls,
        ElementsAre("mixer", "open s1.mp3", "open s2.mp3", "open s10.mp3", "player s1.mp3 reopening",
            "time-pitch s1.mp3", "player s2.mp3 reopening", "time-pitch s2.mp3", "player s10.mp3 reopening",
            "time-pitch s10.mp3", "connect s1.mp3", "connect s2.mp3", "connect s10.mp3", "output", "start",
            "volumes 0.750000", "rates 1.000000 1.000000 1.000000"));
    ASSERT_EQ(model->loopCount(), 3u);
    ASSERT_EQ(platform.engine.timePitches.size(), 3u);
    EXPECT_EQ(platform.engine.output, platform.engine.mixers.front());
    EXPECT_TRUE(platform.engine.running);
    for (std::size_t index = 0; index < 3; ++index) {
        auto& timePitch = platform.engine.timePitch(index);
        // Each time-pitch unit must be fed by the player at its own index, or a rate would reach
        // the wrong loop.
        EXPECT_EQ(timePitch.input, model->loopPlayers()[index]);
        EXPECT_EQ(timePitch.pitchCents, 0.0);
        EXPECT_EQ(timePitch.overlap, 8.0);
        EXPECT_EQ(player(index).repetition, Repetition::Off);
        EXPECT_EQ(player(index).buffering, Buffering::WholeFile);
        EXPECT_TRUE(player(index).prepared);
    }
    EXPECT_EQ(model->currentPlayerIndex, -1);
}

TEST_F(AudioViewModelTest, OrdersUnnumberedLoopsLastAndIgnoresOtherExtensions)
{
    // The number decides and not the letters before it: 3 comes before 7 although "loops" sorts
    // before "s" as text. Without a number drums.mp3 goes last, where text order would put it
    // first.
    platform.bundle.setLoopFiles({ "drums.mp3", "loops7.mp3", "s3.take2.mp3" });
    EXPECT_EQ(build(), "s3.take2.mp3\nloops7.mp3\ndrums.mp3\n");
}

TEST_F(AudioViewModelTest, GivesEveryLoopTheSlidersValues)
{
    platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3" });
    // The slider is moved before build() because the model reads it during construction.
    tempo.current = 1.25f;
    build();
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(player(index).volume, double(0.75f));
        EXPECT_EQ(platform.engine.timePitch(index).rate(), double(1.25f));
    }
}

TEST_F(AudioViewModelTest, RateIsClampedByTheLibrary)
{
    platform.bundle.setLoopFiles({ "s0.mp3" });
    // Setting the value directly goes past the slider's own range of 0.5 to 1.5. The rate is held
    // between 1/32, which is 0.03125, and 32, so 0.01 is raised and 40 is lowered.
    tempo.current = 0.01f;
    build();
    EXPECT_EQ(platform.engine.timePitch(0).rate(), 0.03125);
    model->setRate(40.0f);
    EXPECT_EQ(platform.engine.timePitch(0).rate(), 32.0);
}

TEST_F(AudioViewModelTest, NoListMeansNoLoopsAndNoEngineStart)
{
    // No loop files were set at all, which is not the same as an empty list: the model stops after
    // making the mixer.
    build();
    EXPECT_TRUE(model->loopPlayers().empty());
    EXPECT_THAT(platform.engine.calls, ElementsAre("mixer"));
    EXPECT_FALSE(model->firstPlayingIndex());
}

TEST_F(AudioViewModelTest, AnEmptyListStillMakesTheMixerTheOutputAndStartsTheEngine)
{
    platform.bundle.setLoopFiles({});
    build();
    EXPECT_TRUE(model->loopPlayers().empty());
    // The rates entry has no numbers because it carries one per loop, while the volume is still
    // set once.
    EXPECT_THAT(platform.engine.calls, ElementsAre("mixer", "output", "start", "volumes 0.750000", "rates"));
    EXPECT_FALSE(model->firstPlayingIndex());
}

TEST_F(AudioViewModelTest, AFileThatCannotBeOpenedStopsLoadingAndTheEngineIsNotStarted)
{
    platform.bundle.setLoopFiles({ "s1.mp3", "s2.mp3", "s3.mp3" });
    // The middle file fails, so the test can tell what happens before the fault from what happens
    // after it.
    platform.engine.unreadableFiles = { "s2.mp3" };
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(), "s1.mp3\nUnable to create all players!\n");
    auto said = "Cannot read the loop s2.mp3: cannot read /bundle/s2.mp3";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("tilebeat: ") + said + "\n");
    // The model keeps the same message that it prints, without the program's name in front.
    EXPECT_EQ(model->loadError, said);
    // The loop before the bad one stays in the list with its player and time-pitch unit, but it is
    // never connected, as the next checks show.
    EXPECT_EQ(model->loopCount(), 1u);
    EXPECT_EQ(platform.engine.timePitches.size(), 1u);
    EXPECT_FALSE(platform.engine.called("player s3.mp3 reopening"));
    EXPECT_FALSE(platform.engine.called("connect s1.mp3"));
    EXPECT_FALSE(platform.engine.called("output"));
    EXPECT_FALSE(platform.engine.called("start"));
}

TEST_F(AudioViewModelTest, AnEngineThatCannotStartIsFatalAtTheKnownPlace)
{
    platform.bundle.setLoopFiles({ "s1.mp3" });
    platform.engine.startError = Error { "no output device" };
    // The death test runs build() in a child process and matches the pattern against its standard
    // error, so the number is part of the expected text. The model of this process stays unbuilt.
    EXPECT_DEATH(build(), "Fatal error: file AudioViewModel, line 127");
}

class PlaybackTest : public AudioViewModelTest {
protected:
    void SetUp() override
    {
        // Each name's number equals its index once sorted. Eleven loops give one index of two
        // digits, 10, and make 11 the first index outside the list.
        platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3", "s5.mp3", "s6.mp3",
            "s7.mp3", "s8.mp3", "s9.mp3", "s10.mp3" });
        build();
        // The trigger is attached after build(), so its states hold only what the test itself
        // causes.
        model->transportTrigger = trigger;
        platform.engine.calls.clear();
    }

    std::shared_ptr<FakeTrigger> trigger = std::make_shared<FakeTrigger>();
};

TEST_F(PlaybackTest, PlayStopsTheOtherLoopAndRemembersTheNewOne)
{
    play(5);
    platform.engine.calls.clear();
    EXPECT_EQ(play(2), "Players playing: 1\n");
    // The stop has to come before the play, so that the two loops do not sound together.
    EXPECT_THAT(platform.engine.calls, ElementsAre("stop s5.mp3", "play s2.mp3 0.000000 0.000000"));
    // Together, so that the audio thread takes both in one period.
    ASSERT_FALSE(platform.engine.batches.empty());
    EXPECT_THAT(platform.engine.batches.back(), ElementsAre("stop s5.mp3", "play s2.mp3 0.000000 0.000000"));
    EXPECT_EQ(model->firstPlayingIndex(), 2);
    // Each play sets the trigger to 1, and stopping the other loop on the way does not set it to
    // 0.
    EXPECT_THAT(trigger->states, ElementsAre(1, 1));
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s2");
    // The second play came within the interval of the first one's write, or not.
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_EQ(platform.defaults.synchronizeCount, 2);
    // The value can be read back as soon as the loop plays, but it reaches the stored copy only
    // with a write.
    EXPECT_EQ(platform.defaults.stored.at("fileNameActive"), DefaultsValue("s2"));
    EXPECT_EQ(model->currentPlayerIndex, -1);
}

// As from a pad controller's note repeat: the file is written for the first play at once, then once
// for all that came within the interval, with the last one.
TEST_F(PlaybackTest, AFloodOfPlaysWritesTheDefaultsOnceAnIntervalWithTheLastPlay)
{
    auto writesBefore = platform.defaults.synchronizeCount;
    // The loop variable hides the method of the same name, hence the explicit this.
    for (std::int64_t play = 0; play < 1000; ++play)
        this->play(play % 11);
    EXPECT_EQ(platform.defaults.synchronizeCount, writesBefore + 1);
    // However many plays come in, one delayed write is pending, and it takes the value that is
    // current when it runs.
    EXPECT_EQ(platform.mainQueue.delayed.size(), 1u);
    EXPECT_LE(platform.mainQueue.delayed.at(0).first, std::chrono::milliseconds(50));
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_EQ(platform.defaults.synchronizeCount, writesBefore + 2);
    // 999 is 11 times 90 plus 9, so the last play was loop 9 and the text is s9.
    EXPECT_EQ(platform.defaults.stored.at("fileNameActive"), DefaultsValue("s" + std::to_string(999 % 11)));
}

TEST_F(PlaybackTest, PlayingThePlayingLoopRestartsIt)
{
    play(2);
    play(2);
    EXPECT_EQ(player(2).plays, 2);
    // The playing loop is stopped like any other before the start, which is what takes it back to
    // its beginning.
    EXPECT_THAT(platform.engine.calls,
        ElementsAre("play s2.mp3 0.000000 0.000000", "stop s2.mp3", "play s2.mp3 0.000000 0.000000"));
}

TEST_F(PlaybackTest, TheKeyHoldsThePlainDecimalIndex)
{
    play(0);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s0");
    play(10);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s10");
}

TEST_F(PlaybackTest, ANaturalEndLeavesTheTriggerAndTheKeyAndTellsTheListeners)
{
    std::vector<std::int64_t> ended;
    model->loopEndListeners.push_back([&](std::int64_t index) { ended.push_back(index); });
    play(2);
    player(2).reachEnd();
    EXPECT_THAT(ended, ElementsAre(2));
    EXPECT_FALSE(model->firstPlayingIndex());
    // The trigger keeps its 1 and the key its loop: a loop that runs out is not treated as a stop,
    // and the listeners are the ones to act on it.
    EXPECT_THAT(trigger->states, ElementsAre(1));
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s2");
}

TEST_F(PlaybackTest, AStartOnTheAudioThreadIsKeptAsATapWouldBe)
{
    play(5);
    testing::internal::CaptureStdout();
    // The start comes from the engine's side and not through playLoop, yet the model has to do the
    // same bookkeeping.
    EXPECT_TRUE(platform.engine.audioThreadStarts().startPlay(*model->loopPlayers()[3], 17));
    // The count of 1 is what shows that loop 5 stopped; the first playing index would be 3 even if
    // both were sounding.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Players playing: 1\n");
    EXPECT_EQ(model->firstPlayingIndex(), 3);
    EXPECT_THAT(trigger->states, ElementsAre(1, 1));
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s3");
}

TEST_F(PlaybackTest, StopAllStopsEveryLoopAndSetsTheTriggerEvenWhenIdle)
{
    model->stopAllLoops();
    EXPECT_TRUE(platform.engine.calls.empty());
    EXPECT_THAT(trigger->states, ElementsAre(0));

    play(3);
    model->stopAllLoops();
    EXPECT_THAT(playingFlags(), testing::Each(false));
    EXPECT_THAT(trigger->states, ElementsAre(0, 1, 0));
    // Stopping leaves the remembered loop in place, so a caller that wants the tile dark has to
    // clear the key itself.
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s3");
}

TEST_F(PlaybackTest, FirstPlayingIndexFindsTheLowestPlayingLoop)
{
    EXPECT_FALSE(model->firstPlayingIndex());
    // The players are started directly, because playLoop would stop one before starting the other.
    // The higher one starts first, so the answer cannot come from the order of the starts.
    player(7).play(0, 0);
    player(4).play(0, 0);
    EXPECT_EQ(model->firstPlayingIndex(), 4);
}

TEST_F(PlaybackTest, AVolumeSetWhileIdleIsTheGainOfTheNextPlay)
{
    model->setVolume(0.25f);
    play(1);
    EXPECT_EQ(player(1).volume, 0.25);
}

TEST_F(PlaybackTest, PlayWithoutATriggerStillRemembersTheLoop)
{
    // Both the play and the stop must manage with no trigger attached.
    model->transportTrigger.reset();
    play(4);
    model->stopAllLoops();
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s4");
}

TEST_F(PlaybackTest, AnIndexOutsideTheListIsFatal)
{
    // The model ends the program on a bad index instead of ignoring it, so callers check the range
    // first. The index is signed, which is why -1 is tried as well.
    EXPECT_DEATH(model->playLoop(11), "no loop at index 11");
    EXPECT_DEATH(model->playLoop(-1), "no loop at index -1");
}

} // namespace

// The loop engine on a folder of the user's own loops, listed from a real directory.

#include "tests/loops/AudioViewModelFixture.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The stored folder path has to be in the defaults before build() is called, since the model
// chooses between folder and bundle while it loads. The directory holds real files, as the model
// lists it through the file system; only opening audio goes to the fake engine.
class AudioViewModelFolderTest : public AudioViewModelFixture {
protected:
    void SetUp() override
    {
        // The numbers tell natural order from text order, in which s10.mp3 would come before
        // s2.flac. The text file is there to be left out of the list.
        for (auto* name : { "s2.flac", "s10.mp3", "s1.wav", "drums.ogg", "notes.txt" })
            std::ofstream(folder.path() / name) << "audio";
        // The bundle has loops of its own, so a model that passed over the folder would show
        // s0.mp3 and s1.mp3 instead.
        platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3" });
        platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    }
    std::string buildCapturingErrors()
    {
        // Standard error is captured around build(), which captures standard output itself. The
        // two streams may be captured at once, but a second capture of the same stream would abort
        // the test.
        testing::internal::CaptureStderr();
        build();
        return testing::internal::GetCapturedStderr();
    }

    TemporaryDirectory folder;
};

TEST_F(AudioViewModelFolderTest, TheFoldersLoopsReplaceTheBundlesInNaturalOrder)
{
    // A folder is sorted by its whole names, so drums.ogg comes first, while the bundle's list
    // puts a name without a number last.
    EXPECT_EQ(build(), "drums.ogg\ns1.wav\ns2.flac\ns10.mp3\n");
    EXPECT_EQ(
        model->loopFileNames, (std::vector<std::string> { "drums.ogg", "s1.wav", "s2.flac", "s10.mp3" }));
    EXPECT_EQ(model->loopFiles.front(), Url((folder.path() / "drums.ogg").string()));
    EXPECT_TRUE(platform.engine.running);
    EXPECT_EQ(platform.engine.output, platform.engine.mixers.front());
}

TEST_F(AudioViewModelFolderTest, BadFilesAreSkippedAndNamedOnceWhileTheOthersPlay)
{
    // One bad file in a folder costs only itself, whereas in the bundle it ends the loading. The
    // names are given here against list order, and the skipped ones are still reported in list
    // order.
    platform.engine.unreadableFiles = { "s2.flac", "drums.ogg" };
    auto errors = buildCapturingErrors();
    EXPECT_EQ(model->loopFileNames, (std::vector<std::string> { "s1.wav", "s10.mp3" }));
    ASSERT_EQ(model->skippedLoops.size(), 2u);
    EXPECT_THAT(model->skippedLoops[0], HasSubstr("drums.ogg"));
    EXPECT_THAT(model->skippedLoops[1], HasSubstr("s2.flac"));
    EXPECT_EQ(errors,
        "tilebeat: skipped: " + model->skippedLoops[0] + "\ntilebeat: skipped: " + model->skippedLoops[1]
            + "\n");
    EXPECT_TRUE(platform.engine.running);
    // Indices count the loops that are left, so 1 is s10.mp3. The fake's player 1 is the same loop
    // because no player was made for a skipped file.
    play(1);
    EXPECT_TRUE(player(1).playing);
}

TEST_F(AudioViewModelFolderTest, AFolderThatCannotBeListedGivesNoLoopsAndSaysSo)
{
    platform.defaults.setObject((folder.path() / "gone").string(), AudioViewModel::loopFolderKey);
    auto errors = buildCapturingErrors();
    EXPECT_TRUE(model->loopPlayers().empty());
    // The folder itself is the one skipped entry, so the user is told why there are no loops.
    ASSERT_EQ(model->skippedLoops.size(), 1u);
    EXPECT_THAT(errors, HasSubstr("gone: cannot read the folder"));
    EXPECT_TRUE(platform.engine.running);
}

TEST_F(AudioViewModelFolderTest, ReloadingTakesTheBundleBackAndForgetsTheLitLoop)
{
    build();
    // Index 3 is s10.mp3, a position that the bundle's two loops do not have.
    play(3);
    platform.defaults.setURL(std::nullopt, AudioViewModel::loopFolderKey);
    testing::internal::CaptureStdout();
    model->reloadLoops();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s0.mp3\ns1.mp3\n");
    // The fake engine still holds the players of the earlier loops, so the old one can be asked
    // whether the reload stopped it.
    EXPECT_FALSE(platform.engine.player(3).playing);
    EXPECT_EQ(model->loopFileNames, (std::vector<std::string> { "s0.mp3", "s1.mp3" }));
    EXPECT_EQ(model->loopCount(), 2u);
    EXPECT_EQ(platform.engine.output, platform.engine.mixers.back());
    EXPECT_EQ(platform.defaults.valueForKey(AudioViewModel::activeLoopKey), std::nullopt);
    EXPECT_EQ(model->currentPlayerIndex, -1);
}

TEST_F(AudioViewModelFolderTest, ARefreshKeepsTheUnchangedLoopsAndTheLitOneWhileItsFileIsThere)
{
    build();
    play(2); // s2.flac
    auto keptPlayer = model->loopPlayers()[2];
    std::filesystem::remove(folder.path() / "s1.wav");
    std::ofstream(folder.path() / "s3.opus") << "audio";
    // The name stays but the contents and their length change, so this loop has to be opened
    // again.
    std::ofstream(folder.path() / "s10.mp3") << "other audio";
    platform.engine.calls.clear();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(model->refreshLoops());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s3.opus\ns10.mp3\n");
    EXPECT_EQ(
        model->loopFileNames, (std::vector<std::string> { "drums.ogg", "s2.flac", "s3.opus", "s10.mp3" }));
    // The very same player object must survive, now one place higher because s1.wav is gone.
    EXPECT_EQ(model->loopPlayers()[1], keptPlayer);
    // Two opens are the new s3.opus and the rewritten s10.mp3; drums.ogg and s2.flac are not
    // opened again.
    EXPECT_EQ(std::count_if(platform.engine.calls.begin(), platform.engine.calls.end(),
                  [](const std::string& call) { return call.starts_with("open"); }),
        2);
    // The key holds a position and not a file name: s2.flac was loop 2 and is now loop 1, so the
    // text goes from s2 to s1.
    EXPECT_EQ(platform.defaults.textForKey(AudioViewModel::activeLoopKey), "s1");
    EXPECT_EQ(model->currentPlayerIndex, 1);

    // A file that is no loop changes nothing: what plays goes on.
    play(1);
    std::ofstream(folder.path() / "notes.txt") << "more notes";
    EXPECT_FALSE(model->refreshLoops());
    EXPECT_TRUE(model->loopPlayers()[1]->isPlaying());

    // This is the lit loop's own file, so no position is left for the key to follow and it is
    // removed.
    std::filesystem::remove(folder.path() / "s2.flac");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(model->refreshLoops());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(platform.defaults.valueForKey(AudioViewModel::activeLoopKey), std::nullopt);
    EXPECT_EQ(model->currentPlayerIndex, -1);
}

} // namespace

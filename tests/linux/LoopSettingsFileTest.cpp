// The loops' own settings against real files: kept under each loop's key, replaced whole at every change,
// set aside when unreadable, and read only as far as their values make sense.

#include "platform/settings/LoopSettingsFile.h"

#include "tests/support/FileContent.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace tilebeat;

namespace {

// Gives each test its own directory and a path for the settings in it. Tests check what reached
// the disk by building a second LoopSettingsFile with saving(), not by asking the one they
// changed.
class LoopSettingsFileTest : public testing::Test {
protected:
    // Inside a directory that does not exist yet, as on a first run.
    std::filesystem::path path() const { return directory.path() / "tilebeat" / "loops.plist"; }
    // Each call builds a new object that reads the file afresh, and from then on writes it at
    // every changed setting.
    LoopSettingsFile saving() const { return { path(), LoopSettingsFile::Saving::EveryChange }; }
    // Puts raw text where the settings are read from. The parent directory has to be made first,
    // since an output stream creates a file but no directory. Earlier content is replaced, so a
    // test can call this once for each of its cases.
    void write(const std::string& content) const
    {
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << content;
    }

    TemporaryDirectory directory;
};

TEST_F(LoopSettingsFileTest, EverySettingIsKeptAcrossARestartUnderItsLoop)
{
    LoopSetting drums { .playMode = PlayMode::Toggle, .tempo = 95.5, .beats = 8 };
    LoopSetting pad { .playMode = PlayMode::Gate };
    {
        // The block ends the first object's life before the second one opens the file, which
        // stands for quitting and starting again.
        auto settings = saving();
        EXPECT_EQ(settings.settingOf("/loops/drums.wav"), LoopSetting {});
        settings.setSetting("/loops/drums.wav", drums);
        settings.setSetting("/loops/pad.flac", pad);
        // The entry is made and then set back to an empty setting, which has to take the key out
        // of the file again. The last expectation of this test looks for it there.
        settings.setSetting("s3.mp3", { .beats = 4 });
        settings.setSetting("s3.mp3", {});
    }
    auto settings = saving();
    EXPECT_EQ(settings.settingOf("/loops/drums.wav"), drums);
    EXPECT_EQ(settings.settingOf("/loops/pad.flac"), pad);
    EXPECT_EQ(settings.settingOf("s3.mp3"), LoopSetting {});
    // The file is the one the user may read and mend: the loop's key, then its settings by name.
    auto saved = contentOf(path());
    // The tabs and line breaks are part of what is looked for, so a change of the writer's layout
    // fails here even if the values still read back.
    EXPECT_NE(saved.find("<key>/loops/drums.wav</key>\n\t<dict>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<key>playMode</key>\n\t\t<string>toggle</string>"), std::string::npos) << saved;
    // The closing tag is left out of the search, so further digits after 95.5 do not matter.
    EXPECT_NE(saved.find("<key>tempo</key>\n\t\t<real>95.5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<key>beats</key>\n\t\t<integer>8</integer>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("s3.mp3"), std::string::npos) << "an empty setting leaves no entry";
}

// A rename puts the new file in place whole: what held the old one still holds it all.
TEST_F(LoopSettingsFileTest, AChangeReplacesTheFileWholeRatherThanWritingIntoIt)
{
    auto settings = saving();
    settings.setSetting("/loops/drums.wav", { .tempo = 120.0, .beats = 4 });
    auto before = contentOf(path());
    auto old = directory.path() / "old.plist";
    // The link is a second name for the same file on disk. Writing into loops.plist would change
    // what old.plist shows as well, while a rename over loops.plist leaves the old content under
    // this name.
    std::filesystem::create_hard_link(path(), old);

    settings.setSetting("/loops/drums.wav", { .tempo = 60.0, .beats = 2 });
    EXPECT_EQ(contentOf(old), before);
    EXPECT_NE(contentOf(path()), before);
    // The count was 2 after linking. It falls to 1 because loops.plist now names another file.
    EXPECT_EQ(std::filesystem::hard_link_count(old), 1u);
    std::vector<std::string> files;
    // Only the settings' own directory is listed. The hard link lies one level above it and does
    // not show up here.
    for (const auto& entry : std::filesystem::directory_iterator(path().parent_path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string> { "loops.plist" }) << "no temporary file is left";
}

TEST_F(LoopSettingsFileTest, AFileThatCannotBeParsedIsSetAsideWithAWarning)
{
    // The text breaks off inside a number, with five elements still open.
    write("<plist><dict><key>/loops/drums.wav</key><dict><key>beats</key><integer>4");
    // The capture starts before the object is built, because the file is read, and the warning
    // printed, during construction.
    testing::internal::CaptureStderr();
    auto settings = saving();
    auto warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("loops.plist.corrupt"), std::string::npos) << warning;
    EXPECT_NE(warning.find("loop settings"), std::string::npos) << warning;
    // One line break means one warning of a single line, however much went wrong in the file.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    EXPECT_EQ(settings.settingOf("/loops/drums.wav"), LoopSetting {});

    // This write creates a new loops.plist. The bytes set aside must survive it, so that the user
    // can still mend them by hand.
    settings.setSetting("/loops/drums.wav", { .beats = 8 });
    EXPECT_EQ(contentOf(path().string() + ".corrupt"),
        "<plist><dict><key>/loops/drums.wav</key><dict><key>beats</key><integer>4");
    EXPECT_EQ(saving().settingOf("/loops/drums.wav").beats, 8);
}

// Bad values are judged one by one: a wrong play mode leaves the beats beside it readable, and a
// wrong tempo leaves the play mode. This differs from a file that cannot be parsed, which is set
// aside as a whole.
TEST_F(LoopSettingsFileTest, AValueThatMakesNoSenseIsPassedOverAndTheOthersAreRead)
{
    struct Case {
        const char* entry;
        LoopSetting read;
    };
    // A tempo has to be a number above zero and within an upper bound, so 0, -120, nan and 1e300
    // are passed over. Integers are accepted for a tempo, but a real is not accepted for beats:
    // 128 becomes 128.0, while 4.5 beats are dropped. The largest 64-bit integer checks that a
    // huge count is refused rather than cut down to a smaller type.
    for (auto [entry, read] : {
             Case { "<key>playMode</key><string>sometimes</string><key>beats</key><integer>4</integer>",
                 { .beats = 4 } },
             Case { "<key>playMode</key><string>Loop</string>", {} },
             Case { "<key>playMode</key><integer>1</integer><key>tempo</key><real>90</real>",
                 { .tempo = 90.0 } },
             Case { "<key>playMode</key><string>loop</string><key>tempo</key><real>0</real>",
                 { .playMode = PlayMode::Loop } },
             Case { "<key>tempo</key><real>-120</real>", {} },
             Case { "<key>tempo</key><real>nan</real>", {} },
             Case { "<key>tempo</key><real>1e300</real>", {} },
             Case { "<key>tempo</key><string>120</string>", {} },
             Case { "<key>tempo</key><true/>", {} },
             // A whole tempo written as an integer means what it says.
             Case { "<key>tempo</key><integer>128</integer>", { .tempo = 128.0 } },
             Case { "<key>beats</key><integer>0</integer><key>playMode</key><string>gate</string>",
                 { .playMode = PlayMode::Gate } },
             Case { "<key>beats</key><integer>-4</integer>", {} },
             Case { "<key>beats</key><real>4.5</real>", {} },
             Case { "<key>beats</key><string>4</string>", {} },
             Case { "<key>beats</key><integer>9223372036854775807</integer>", {} },
             Case { "<key>beats</key><array><integer>4</integer></array>", {} },
         }) {
        SCOPED_TRACE(entry);
        // The second loop's entry is of the wrong kind altogether. It must read as an empty
        // setting without disturbing the first loop's.
        write(std::string("<plist version=\"1.0\"><dict><key>/loops/a.wav</key><dict>") + entry
            + "</dict><key>/loops/b.wav</key><string>not a dictionary</string></dict></plist>");
        auto settings = saving();
        EXPECT_EQ(settings.settingOf("/loops/a.wav"), read);
        EXPECT_EQ(settings.settingOf("/loops/b.wav"), LoopSetting {});
        // Values without sense do not make the file corrupt, so it has to stay in its place.
        EXPECT_FALSE(std::filesystem::exists(path().string() + ".corrupt"));
    }
}

// A later tilebeat may keep more of a loop than this one knows of.
TEST_F(LoopSettingsFileTest, KeysItDoesNotKnowAreWrittenBackUnchanged)
{
    write("<plist version=\"1.0\"><dict><key>/loops/a.wav</key><dict><key>colour</key><string>red</string>"
          "<key>beats</key><integer>4</integer></dict></dict></plist>");
    auto settings = saving();
    // The new setting has no beats, so the old 4 must go, while the unknown colour beside it
    // stays. Writing therefore has to update the known keys within the loop's entry instead of
    // replacing the entry.
    settings.setSetting("/loops/a.wav", { .playMode = PlayMode::Loop });
    auto saved = contentOf(path());
    EXPECT_NE(saved.find("<string>red</string>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("beats"), std::string::npos) << saved;
    EXPECT_EQ(saving().settingOf("/loops/a.wav"), (LoopSetting { .playMode = PlayMode::Loop }));
}

TEST_F(LoopSettingsFileTest, ASessionsSettingsAreWrittenOnlyWhenItSaves)
{
    // In this mode setSetting() changes only the memory and tells the listener. The file appears
    // when save() is called.
    LoopSettingsFile settings(path(), LoopSettingsFile::Saving::WhenAsked);
    int changes = 0;
    settings.setChangeListener([&] { ++changes; });
    settings.setSetting("/loops/a.wav", { .beats = 4 });
    // The same value again must not reach the listener, or a session would be told of changes
    // where nothing differs.
    settings.setSetting("/loops/a.wav", { .beats = 4 });
    EXPECT_EQ(changes, 1) << "only a different setting is a change";
    EXPECT_FALSE(std::filesystem::exists(path()));
    ASSERT_TRUE(settings.save());
    // The file is read here in the other mode, so both modes have to share one format.
    EXPECT_EQ(saving().settingOf("/loops/a.wav").beats, 4);
}

TEST(LoopSettingsKey, ABundledLoopByItsNameAnyOtherByItsAbsolutePath)
{
    // With true the directory is dropped, so a bundled loop keeps its settings when the program is
    // installed elsewhere.
    EXPECT_EQ(loopSettingsKey(Url("/usr/share/tilebeat/s3.mp3"), true), "s3.mp3");
    // The .. is resolved, so two spellings of one path share a key, and the space stays a plain
    // space instead of being escaped as in a URL.
    EXPECT_EQ(loopSettingsKey(Url("/home/someone/loops/../beats/drums 95bpm.wav"), false),
        "/home/someone/beats/drums 95bpm.wav");
    // A relative path is completed from the current directory; kept as it is, it would mean
    // another file after a start from elsewhere.
    auto relative = loopSettingsKey(Url("loops/drums.wav"), false);
    EXPECT_EQ(relative, (std::filesystem::current_path() / "loops/drums.wav").string());
}

} // namespace

/*
 * Checks how settings survive on disk, both through the calls of DefaultsFile and through the
 * bytes and file names it leaves. Most tests write with one object, or plant a file by hand, and
 * then construct another object on the same path, since a new object knows only what the file
 * holds. Construction reads the file and sets aside what it cannot parse, setters change memory,
 * and synchronize saves. The damaged-file tests therefore capture stderr around the constructor.
 * The last test needs no file and checks only how the standard path follows from the environment.
 */
#include "platform/settings/DefaultsFile.h"

#include "tests/support/FileContent.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tilebeat;

namespace {

// GoogleTest builds a new fixture for each test, so each has a directory of its own and no file
// carries over from one test to the next.
class DefaultsFileTest : public testing::Test {
protected:
    // Inside a directory that does not exist yet, as on a first run.
    std::filesystem::path path() const { return directory.path() / "tilebeat" / "defaults.plist"; }

    TemporaryDirectory directory;
};

// The inner block ends the first object's life before the second reads, so the values compared can
// only have come through the file.
TEST_F(DefaultsFileTest, ValuesKeepTheirTypesAcrossARestart)
{
    {
        DefaultsFile defaults(path());
        EXPECT_FALSE(defaults.valueForKey("fileNameActive"));
        defaults.setObject(std::string("s3"), "fileNameActive");
        defaults.setObject(std::string("12"), "digits");
        defaults.setObject(std::int64_t { -4 }, "number");
        defaults.setObject(0.25, "fraction");
        defaults.setObject(true, "flag");
        ASSERT_TRUE(defaults.synchronize());
    }
    DefaultsFile restarted(path());
    EXPECT_EQ(restarted.valueForKey("fileNameActive"), DefaultsValue(std::string("s3")));
    // A text of digits stays a text.
    EXPECT_EQ(restarted.valueForKey("digits"), DefaultsValue(std::string("12")));
    EXPECT_EQ(restarted.valueForKey("number"), DefaultsValue(std::int64_t { -4 }));
    EXPECT_EQ(restarted.valueForKey("fraction"), DefaultsValue(0.25));
    EXPECT_EQ(restarted.valueForKey("flag"), DefaultsValue(true));
}

// Removal is checked twice: in the object that removed the key, and in a third object after a
// save, which would find the key again if only memory had changed.
TEST_F(DefaultsFileTest, NoUrlRemovesTheKeyForGood)
{
    {
        DefaultsFile defaults(path());
        defaults.setObject(std::string("s3"), "fileNameActive");
        defaults.setObject(std::string("kept"), "other");
        defaults.synchronize();
    }
    {
        DefaultsFile defaults(path());
        defaults.setURL(std::nullopt, "fileNameActive");
        // Removing a key that was never set must be harmless and leave the other keys alone.
        defaults.setURL(std::nullopt, "never there");
        EXPECT_FALSE(defaults.valueForKey("fileNameActive"));
        defaults.synchronize();
    }
    DefaultsFile restarted(path());
    EXPECT_FALSE(restarted.valueForKey("fileNameActive"));
    EXPECT_EQ(restarted.valueForKey("other"), DefaultsValue(std::string("kept")));
}

TEST_F(DefaultsFileTest, ChangesReachTheFileOnlyWhenSynchronised)
{
    DefaultsFile defaults(path());
    defaults.setObject(std::string("s1"), "fileNameActive");
    EXPECT_FALSE(std::filesystem::exists(path()));
    defaults.synchronize();
    EXPECT_NE(contentOf(path()).find("<string>s1</string>"), std::string::npos);
}

TEST_F(DefaultsFileTest, AWriteReplacesTheFileInsteadOfRewritingIt)
{
    DefaultsFile defaults(path());
    defaults.setObject(std::string("s1"), "fileNameActive");
    defaults.synchronize();
    auto before = contentOf(path());
    // A second name for the old file: a write in place would change what it shows.
    std::filesystem::create_hard_link(path(), directory.path() / "old.plist");

    defaults.setObject(std::string("s2"), "fileNameActive");
    ASSERT_TRUE(defaults.synchronize());
    // Both names led to one inode. A rename over the path gives that name a new inode and leaves
    // the old one, with its bytes, to the hard link. The link lies one directory above the
    // settings, so it does not count in the listing below.
    EXPECT_EQ(contentOf(directory.path() / "old.plist"), before);
    EXPECT_EQ(DefaultsFile(path()).valueForKey("fileNameActive"), DefaultsValue(std::string("s2")));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path().parent_path()), {}), 1);
}

// A write killed before its rename leaves its temporary file; another tilebeat may be writing its own.
TEST_F(DefaultsFileTest, AWriteRemovesTheTemporaryFilesOfWritesThatDidNotEnd)
{
    auto folder = path().parent_path();
    std::filesystem::create_directories(folder);
    // Only the first two may go. The third matches as well but is locked below; the others lack
    // this file's own saving prefix, like the one belonging to midi-map.plist.
    for (auto* name : { "defaults.plist.saving.a1B2c3", "defaults.plist.saving.Zz0000", "defaults.plist.saving.held00",
             "defaults.plist.backup", "defaults.plist.corrupt", "midi-map.plist.saving.a1B2c3", "notes" })
        std::ofstream(folder / name) << "kept?";
    // A flock lock belongs to the open file description, not the process, so this descriptor
    // stands in for another running writer even though the test has just one process. Read-only
    // access is enough for an exclusive lock.
    int held = open((folder / "defaults.plist.saving.held00").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    DefaultsFile defaults(path());
    defaults.setObject(std::string("s1"), "fileNameActive");
    ASSERT_TRUE(defaults.synchronize());
    // Closing drops the lock, so it must come after the save whose cleanup has to meet the lock.
    close(held);
    std::vector<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
        (std::vector<std::string> { "defaults.plist", "defaults.plist.backup", "defaults.plist.corrupt",
            "defaults.plist.saving.held00", "midi-map.plist.saving.a1B2c3", "notes" }));
}

TEST_F(DefaultsFileTest, AFileThatCannotBeParsedIsSetAsideWithAWarning)
{
    // An ofstream does not create missing directories, and no DefaultsFile has saved here yet.
    std::filesystem::create_directories(path().parent_path());
    std::ofstream(path()) << "<plist><dict><key>fileNameActive</key><string>s3";

    testing::internal::CaptureStderr();
    DefaultsFile defaults(path());
    auto warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("defaults.plist.corrupt"), std::string::npos) << warning;
    // One newline means the whole warning is a single line.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    EXPECT_FALSE(defaults.valueForKey("fileNameActive"));

    defaults.setObject(std::string("s1"), "fileNameActive");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(contentOf(path().string() + ".corrupt"), "<plist><dict><key>fileNameActive</key><string>s3");
    EXPECT_EQ(DefaultsFile(path()).valueForKey("fileNameActive"), DefaultsValue(std::string("s1")));
}

TEST_F(DefaultsFileTest, EveryUnreadableFileIsSetAsideUnderANameOfItsOwn)
{
    // The arrays are opened 30000 deep and never closed, so this text is both very deep and cut
    // short.
    std::string deep = "<plist version=\"1.0\"><dict><key>a</key>";
    for (int level = 0; level < 30000; ++level)
        deep += "<array>";
    std::vector<std::string> unreadable {
        "<plist><dict><key>fileNameActive</key><string>s3",
        std::string(
            "bplist00\xd0\x08\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x09", 41),
        deep,
        "",
    };
    std::filesystem::create_directories(path().parent_path());
    for (std::size_t index = 0; index < unreadable.size(); ++index) {
        SCOPED_TRACE(index);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the constructor reads them. The explicit length given above for the binary entry
        // keeps the zero bytes, where a plain literal would end at the first.
        std::ofstream(path(), std::ios::binary) << unreadable[index];
        testing::internal::CaptureStderr();
        DefaultsFile defaults(path());
        auto warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
        EXPECT_FALSE(defaults.valueForKey("fileNameActive"));
        // The file is moved rather than copied: nothing is saved in this loop, so the path stays
        // free until the next round writes it.
        EXPECT_FALSE(std::filesystem::exists(path()));
    }
    // The first one set aside keeps the plain name; none is overwritten by a later one.
    EXPECT_EQ(contentOf(path().string() + ".corrupt"), unreadable[0]);
    // The suffix counts up from the second file: index 1 is found at defaults.plist.corrupt.1 and
    // index 3 at defaults.plist.corrupt.3.
    for (std::size_t index = 1; index < unreadable.size(); ++index)
        EXPECT_EQ(contentOf(path().string() + ".corrupt." + std::to_string(index)), unreadable[index]);
}

// Unlike a damaged file, this one is well formed, so it is not given up as a whole: the key after
// the deep value must still be read.
TEST_F(DefaultsFileTest, ValuesNestedTooDeepAreDroppedWithOneWarning)
{
    std::filesystem::create_directories(path().parent_path());
    std::string deep;
    for (int level = 0; level < 200; ++level)
        deep += "<array>";
    for (int level = 0; level < 200; ++level)
        deep += "</array>";
    std::ofstream(path()) << "<plist version=\"1.0\"><dict><key>deep</key>" << deep
                          << "<key>fileNameActive</key><string>s3</string></dict></plist>";

    testing::internal::CaptureStderr();
    DefaultsFile defaults(path());
    auto warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("nested deeper than"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    EXPECT_EQ(defaults.valueForKey("fileNameActive"), DefaultsValue(std::string("s3")));
    ASSERT_TRUE(defaults.synchronize());
    // What is saved holds no more than the levels that were kept.
    auto saved = contentOf(path());
    // Written one tag to a line, all 200 levels would take 400 lines, so a count below 40 shows
    // that the depth was cut.
    EXPECT_LT(std::count(saved.begin(), saved.end(), '\n'), 40) << saved;
}

TEST_F(DefaultsFileTest, ValuesOfOtherKindsAreKeptUnchanged)
{
    std::filesystem::create_directories(path().parent_path());
    std::ofstream(path()) << "<plist version=\"1.0\"><dict><key>recent</key><array><string>a</string></array>"
                             "<key>fileNameActive</key><string>s3</string></dict></plist>";
    DefaultsFile defaults(path());
    // A lookup gives nothing for an array, yet the save below must still write it back. Removing
    // the other key gives that save a real change to make.
    EXPECT_FALSE(defaults.valueForKey("recent"));
    defaults.setURL(std::nullopt, "fileNameActive");
    defaults.synchronize();
    EXPECT_NE(contentOf(path()).find("<array>"), std::string::npos);
}

TEST(DefaultsFileLocation, FollowsXdgConfigHomeElseTheHomeDirectory)
{
    struct Case {
        const char* configHome;
        const char* expected;
    };
    setenv("HOME", "/home/someone", 1);
    for (auto [configHome, expected] : {
             Case { "/xdg", "/xdg/tilebeat/defaults.plist" },
             Case { nullptr, "/home/someone/.config/tilebeat/defaults.plist" },
             Case { "", "/home/someone/.config/tilebeat/defaults.plist" },
             // A relative value is not a valid setting and is ignored.
             Case { "relative/config", "/home/someone/.config/tilebeat/defaults.plist" },
         }) {
        // A null pointer marks the unset case, which setenv cannot express.
        if (configHome)
            setenv("XDG_CONFIG_HOME", configHome, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The location is asked for again in each round, so it has to follow the environment as it
        // is at the call.
        EXPECT_EQ(DefaultsFile::standardLocation(), expected) << (configHome ? configHome : "unset");
    }
}

} // namespace

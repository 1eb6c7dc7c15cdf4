// The main screen on a folder of the user's own loops, with real widgets and the fake loop engine.

#include "tests/qt/MainScreenFixture.h"
#include "tests/support/TemporaryDirectory.h"

#include <QLabel>
#include <fstream>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::HasSubstr;

namespace {

class LoopFolderScreenTest : public MainScreenFixture {
protected:
    void useFolder(std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            std::ofstream(folder.path() / name) << "audio";
        platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    }
    std::string skippedLine() const { return child<QLabel>("lblSkippedLoops").text().toStdString(); }

    TemporaryDirectory folder;
};

TEST_F(LoopFolderScreenTest, ALineUnderTheGridNamesEachSkippedFileOnce)
{
    useFolder({ "s0.wav", "s1.flac", "s2.ogg" });
    platform.engine.unreadableFiles = { "s1.flac" };
    testing::internal::CaptureStderr();
    open(3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(grid().visibleCells().size(), 2u);
    auto line = skippedLine();
    EXPECT_THAT(line, HasSubstr("s1.flac"));
    EXPECT_EQ(line.find("s0.wav"), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 0);
}

} // namespace

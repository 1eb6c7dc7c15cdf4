// Runs the real binary's list command against directories made by the test.

#include "tests/support/RunCommand.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

tilebeat::CommandOutcome run(const std::string& arguments)
{
    return tilebeat::runCommand(std::string(TILEBEAT_BINARY) + " " + arguments);
}

class ListCommand : public testing::Test {
protected:
    void SetUp() override
    {
        directory = std::filesystem::temp_directory_path() / ("tilebeat-list-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory / "sub");
        for (auto* name :
            { "s10.mp3", "s2.mp3", "s1.mp3", "loops7.mp3", "s4.wav", "drums.mp3", "sub/s0.mp3" })
            std::ofstream(directory / name) << "not really audio";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
};

TEST_F(ListCommand, PrintsTheTopLevelMp3FilesInLoopOrder)
{
    auto outcome = run("list --resources " + directory.string());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "s1.mp3\ns2.mp3\nloops7.mp3\ns10.mp3\ndrums.mp3\n");
}

TEST_F(ListCommand, OnlyRegularFilesAreLoopsAndEveryNamePrintsOnOneLine)
{
    std::filesystem::create_directory(directory / "s3.mp3");
    ASSERT_EQ(mkfifo((directory / "s5.mp3").c_str(), 0600), 0);
    std::filesystem::create_symlink(directory / "nothing", directory / "s6.mp3");
    std::filesystem::create_symlink("/dev/zero", directory / "s7.mp3");
    std::filesystem::create_symlink(directory / "s1.mp3", directory / "s8.mp3");
    std::ofstream(directory / "s9\nfake.mp3") << "not really audio";
    std::ofstream(directory / "s11\x1b[2J\\.mp3") << "not really audio";

    auto list = std::string(TILEBEAT_BINARY) + " list --resources " + directory.string();
    auto listed = tilebeat::runCommand("{ " + list + " 2>/dev/null; }");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output,
        "s1.mp3\ns2.mp3\nloops7.mp3\ns8.mp3\ns10.mp3\ndrums.mp3\ns11\\x1b[2J\\\\.mp3\ns9\\nfake.mp3\n");
    auto warnings = tilebeat::runCommand("{ " + list + " 2>&1 >/dev/null; }");
    EXPECT_EQ(std::count(warnings.output.begin(), warnings.output.end(), '\n'), 4) << warnings.output;
    for (auto* skipped : { "s3.mp3", "s5.mp3", "s6.mp3", "s7.mp3" })
        EXPECT_NE(warnings.output.find(std::string(skipped) + ": not a regular file"), std::string::npos)
            << skipped;
}

TEST_F(ListCommand, AMissingDirectoryIsAOneLineUsageError)
{
    auto outcome = run("list --resources " + (directory / "missing").string());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1);
    EXPECT_NE(outcome.output.find("does not exist"), std::string::npos);
}

TEST(CommandLineErrors, BadArgumentsGiveOneLineAndStatus2)
{
    for (auto* arguments :
        { "list --frobnicate", "list --resources", "render --loop x -o out.wav", "--audio loud" }) {
        auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << arguments;
    }
}

} // namespace

// Runs the real binary's list command against directories made by the test.

#include "tests/support/RunCommand.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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

TEST_F(ListCommand, ALoopFolderListsEveryAudioFormatInTheSameOrder)
{
    auto folder = directory / "mine";
    std::filesystem::create_directories(folder / "s0.wav");
    for (auto* name : { "s2.flac", "s10.mp3", "s1.WAV", "loops3.ogg", "s4.opus", "s5.aif", "drums.aiff",
             "notes.txt", ".s6.wav", "s7.mp3.part" })
        std::ofstream(folder / name) << "not really audio";
    auto outcome = run("list --loops " + folder.string() + " --resources " + directory.string());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "s1.WAV\ns2.flac\nloops3.ogg\ns4.opus\ns5.aif\ns10.mp3\ndrums.aiff\n");
}

TEST_F(ListCommand, AMissingDirectoryIsAOneLineFailure)
{
    auto outcome = run("list --resources=" + (directory / "missing").string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1);
    EXPECT_NE(outcome.output.find("does not exist"), std::string::npos);
}

TEST(CommandLineErrors, BadArgumentsGiveOneLineAndStatus2)
{
    for (auto* arguments : { "list --frobnicate", "list --resources", "render --loop x -o out.wav",
             "--audio loud", "--audio=loud", "--version=1", "a-folder another-folder" }) {
        auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << arguments;
    }
}

TEST(CommandLineErrors, ALoopFolderThatDoesNotExistIsAOneLineRunTimeFailure)
{
    for (auto* arguments : { "/nonexistent/tilebeat-loops", "list --loops /nonexistent/tilebeat-loops" }) {
        auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, 1) << arguments;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << arguments;
    }
}

TEST(CommandLineErrors, AnOutputThatCannotBeOpenedIsARunTimeFailure)
{
    auto outcome = tilebeat::runCommand("JACK_DEFAULT_SERVER=tilebeat-no-such-server "
        + std::string(TILEBEAT_BINARY) + " --audio=jack --resources " TILEBEAT_SOURCE_RESOURCES);
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
}

TEST(VersionCommand, PrintsTheVersionAndTheLicence)
{
    auto outcome = run("--version");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output.rfind("tilebeat " TILEBEAT_VERSION "\n", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("GPL-3.0-or-later"), std::string::npos) << outcome.output;
}

} // namespace

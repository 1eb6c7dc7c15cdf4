// Installs the build under a prefix of the test's own and runs what was installed.

#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace tilebeat;

namespace {

class Installation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new TemporaryDirectory;
        auto outcome = runCommand("cmake --install '" + std::string(TILEBEAT_BUILD_DIRECTORY) + "' --prefix '"
            + prefix->path().string() + "'");
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    static std::filesystem::path installed(const std::string& relative) { return prefix->path() / relative; }

    static inline TemporaryDirectory* prefix = nullptr;
};

TEST_F(Installation, PutsTheDesktopFilesInTheStandardPlaces)
{
    auto desktopEntry = installed("share/applications/org.tilebeat.Tilebeat.desktop").string();
    std::ifstream desktopFile(desktopEntry);
    std::stringstream entry;
    entry << desktopFile.rdbuf();
    EXPECT_NE(entry.str().find("\nCategories=AudioVideo;Audio;\n"), std::string::npos) << entry.str();
    EXPECT_NE(entry.str().find("\nIcon=org.tilebeat.Tilebeat\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(
        installed("share/icons/hicolor/scalable/apps/org.tilebeat.Tilebeat.svg")));

    auto metainfo = installed("share/metainfo/org.tilebeat.Tilebeat.metainfo.xml").string();
    for (auto& validator : { "desktop-file-validate '" + desktopEntry + "'",
             "appstreamcli validate --no-net '" + metainfo + "'" }) {
        auto validation = runCommand(validator);
        EXPECT_EQ(validation.status, 0) << validator << "\n" << validation.output;
    }
}

TEST_F(Installation, TheInstalledBinaryFindsItsResourcesWithoutBeingTold)
{
    ASSERT_TRUE(std::filesystem::is_regular_file(installed("share/tilebeat/Info.plist")));
    // A loop that only the installed resources hold, so that the source tree's cannot stand in.
    std::ofstream(installed("share/tilebeat/s999.mp3")) << "only installed";
    auto outcome = runCommand("'" + installed("bin/tilebeat").string() + "' list");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("s999.mp3\n"), std::string::npos) << outcome.output;
}

TEST_F(Installation, InstallsTheManualPage)
{
    auto page = installed("share/man/man1/tilebeat.1");
    ASSERT_TRUE(std::filesystem::is_regular_file(page));
    auto shown = runCommand("MANWIDTH=100 man -l '" + page.string() + "'");
    EXPECT_EQ(shown.status, 0) << shown.output;
    for (auto* section : { "SYNOPSIS", "EXIT STATUS", "--version", "--audio OUTPUT" })
        EXPECT_NE(shown.output.find(section), std::string::npos) << section << "\n" << shown.output;
}

TEST_F(Installation, CompletesTheCommandsAndOptionsInEveryShell)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(installed("share/zsh/site-functions/_tilebeat")));
    EXPECT_TRUE(std::filesystem::is_regular_file(installed("share/fish/vendor_completions.d/tilebeat.fish")));

    auto bashCompletion = installed("share/bash-completion/completions/tilebeat").string();
    auto complete = [&](const std::string& words, int current) {
        return runCommand("bash -c 'source \"" + bashCompletion + "\"; COMP_WORDS=(" + words
            + "); COMP_CWORD=" + std::to_string(current) + "; _tilebeat; echo \"${COMPREPLY[*]}\"'")
            .output;
    };
    EXPECT_EQ(complete("tilebeat \"\"", 1), "list render --resources --audio --help --version\n");
    EXPECT_EQ(complete("tilebeat --audio \"\"", 2), "auto jack device null\n");
    EXPECT_EQ(complete("tilebeat render --l", 2), "--loop\n");
}

} // namespace

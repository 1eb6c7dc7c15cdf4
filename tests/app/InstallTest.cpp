// Installs the build under a prefix of the test's own and runs what was installed.

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XServer.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace tilebeat;

namespace {

// Installs the build once into a temporary prefix that all the tests share, then examines the
// result from outside: files by their content, the rest through the exit status and output of
// validators, man, shells and the installed program itself. The fixture keeps the prefix in a
// static pointer, and installed() turns a relative path into one below it. contentOf() reads a
// whole file and returns an empty string for one that cannot be opened, so callers judge the
// content and not an error.
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// GoogleTest makes a new fixture object for each test, so the prefix is static and filled once per
// suite. What one test writes there, later ones see.
class Installation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new TemporaryDirectory;
        // The single quotes keep a path with spaces in one piece for the shell.
        auto outcome = runCommand("cmake --install '" + std::string(TILEBEAT_BUILD_DIRECTORY) + "' --prefix '"
            + prefix->path().string() + "'");
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    // Valid only between the suite's set-up and tear-down, while prefix is set. The argument must
    // not start with a slash, since an absolute right-hand path would replace the prefix instead
    // of extending it.
    static std::filesystem::path installed(const std::string& relative) { return prefix->path() / relative; }

    static inline TemporaryDirectory* prefix = nullptr;
};

TEST_F(Installation, PutsTheDesktopFilesInTheStandardPlaces)
{
    auto desktopEntry = installed("share/applications/org.tilebeat.Tilebeat.desktop").string();
    auto entry = contentOf(desktopEntry);
    // The newlines on both sides pin the whole line, so an added or missing category fails.
    EXPECT_NE(entry.find("\nCategories=AudioVideo;Audio;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=org.tilebeat.Tilebeat\n"), std::string::npos);
    EXPECT_NE(contentOf(installed("share/metainfo/org.tilebeat.Tilebeat.metainfo.xml"))
                  .find("<project_license>GPL-3.0-or-later</project_license>"),
        std::string::npos);
    EXPECT_EQ(
        contentOf(installed("share/doc/tilebeat/COPYING")), contentOf("/usr/share/common-licenses/GPL-3"));

    auto metainfo = installed("share/metainfo/org.tilebeat.Tilebeat.metainfo.xml").string();
    // --no-net keeps appstreamcli off the network, so the result does not depend on a connection.
    for (auto& validator : { "desktop-file-validate '" + desktopEntry + "'",
             "appstreamcli validate --no-net '" + metainfo + "'" }) {
        auto validation = runCommand(validator);
        EXPECT_EQ(validation.status, 0) << validator << "\n" << validation.output;
    }
}

TEST_F(Installation, InstallsTheIconAtTheThemesSizesAndASymbolicOne)
{
    auto themes = installed("share/icons/hicolor");
    EXPECT_TRUE(std::filesystem::is_regular_file(themes / "scalable/apps/org.tilebeat.Tilebeat.svg"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(themes / "symbolic/apps/org.tilebeat.Tilebeat-symbolic.svg"));
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        auto name = std::to_string(size) + "x" + std::to_string(size);
        auto png = contentOf(themes / name / "apps/org.tilebeat.Tilebeat.png");
        // A PNG's header, then its width and height, big-endian, in the IHDR chunk.
        ASSERT_GT(png.size(), 24u) << name;
        // Byte 0 of the signature is not a letter, so the comparison starts at byte 1.
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        // Reads the low two bytes of a four-byte field: 512 is stored as 00 00 02 00, giving (2 <<
        // 8) | 0. Without the unsigned casts, the byte 0x80 of size 128 could turn negative. The
        // signature takes 8 bytes and the chunk's length and type another 8, which puts the width
        // at 16 and the height at 20; the size check above covers both.
        auto dimension = [&](std::size_t at) {
            return (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(dimension(16), size) << name;
        EXPECT_EQ(dimension(20), size) << name;
    }
}

// Read from the X server as a window manager or a dock reads them, with no icon theme to fall back on.
TEST_F(Installation, TheWindowCarriesTheIconAndTheClassThatTheLauncherNames)
{
    TemporaryDirectory directory;
    XServer server(directory.path() / "xvfb.log");
    // The configuration directory is the test's own, so the user's settings play no part. Leak
    // detection is off because a leak report would change the exit status that is checked at the
    // end. Declared last, the application is destroyed before the server and the directory it
    // uses.
    ChildProcess application({ installed("bin/tilebeat").string(), "--audio", "null" },
        directory.path() / "tilebeat.log",
        { "DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + directory.path().string(), "XDG_DATA_DIRS=/nonexistent",
            "ASAN_OPTIONS=detect_leaks=0" });

    auto window = server.mainWindow();
    ASSERT_TRUE(window) << contentOf(directory.path() / "tilebeat.log");
    // The window is listed as soon as it is made, before the toolkit has set its properties.
    CommandOutcome properties;
    // Polls until the class and the largest icon are both there. properties keeps the last answer,
    // which the checks below judge. The length limit is high because 256 x 256 alone takes 65,536
    // values of 32 bits, and xprop would cut a longer property short.
    eventually([&] {
        properties = runCommand("xprop -display " + server.display() + " -len 100000000 -id " + *window
            + " WM_CLASS _NET_WM_ICON");
        return properties.output.find("WM_CLASS(STRING)") != std::string::npos
            && properties.output.find("Icon (256 x 256)") != std::string::npos;
    });
    std::smatch startupClass;
    auto entry = contentOf(installed("share/applications/org.tilebeat.Tilebeat.desktop"));
    // The dot does not match a newline, so the group holds the rest of that line. The match points
    // into entry, which therefore has to be a named string that outlives it.
    ASSERT_TRUE(std::regex_search(entry, startupClass, std::regex("\nStartupWMClass=(.*)\n")));
    // WM_CLASS holds the instance name and then the class; the launcher's StartupWMClass is
    // compared with the second.
    EXPECT_NE(properties.output.find("WM_CLASS(STRING) = \"tilebeat\", \"" + startupClass[1].str() + "\"\n"),
        std::string::npos)
        << properties.output.substr(0, 200);
    for (auto* size : { "16 x 16", "48 x 48", "256 x 256" })
        EXPECT_NE(properties.output.find(std::string("Icon (") + size + ")"), std::string::npos) << size;
    // SIGTERM has to end in an orderly exit with status 0, not in death by the signal.
    EXPECT_EQ(application.stop(SIGTERM), 0);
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
    // A fixed width keeps line breaks independent of the terminal, so a phrase such as "--audio
    // OUTPUT" is not split differently from run to run.
    auto shown = runCommand("MANWIDTH=100 man -l '" + page.string() + "'");
    EXPECT_EQ(shown.status, 0) << shown.output;
    for (auto* section : { "SYNOPSIS", "EXIT STATUS", "--version", "--audio OUTPUT" })
        EXPECT_NE(shown.output.find(section), std::string::npos) << section << "\n" << shown.output;
}

TEST_F(Installation, TheManualPageDescribesEveryOptionOfTheUsage)
{
    auto shown
        = runCommand("MANWIDTH=100 man -l '" + installed("share/man/man1/tilebeat.1").string() + "'").output;
    // Cuts out the text between the two headings, so that a mention elsewhere in the page does not
    // count. If the OPTIONS heading is missing, substr throws and the test fails.
    auto options = shown.substr(shown.find("\nOPTIONS\n"));
    options = options.substr(0, options.find("\nEXIT STATUS\n"));
    auto usage = runCommand("'" + installed("bin/tilebeat").string() + "' --help").output;
    usage = usage.substr(usage.find("\nOptions:\n"));
    // The options of the usage, each on a line of its own, and the name of its value.
    std::regex option("\n  (--[a-z]+)( [A-Z]+)?  ");
    for (auto found = std::sregex_iterator(usage.begin(), usage.end(), option);
         found != std::sregex_iterator(); ++found) {
        // In the page an option stands alone on a line indented by seven spaces, with its short
        // form before it if it has one. From "--audio OUTPUT" the groups are "--audio" and "
        // OUTPUT"; for an option without a value the second is empty.
        std::regex described("\n       (-[a-z], )?" + (*found)[1].str() + (*found)[2].str() + "\n");
        EXPECT_TRUE(std::regex_search(options, described)) << (*found)[1] << "\n" << options;
    }
    for (auto* synopsis : { "\n       tilebeat list [--long] [--loops FOLDER]", "\n       tilebeat render --loop N" })
        EXPECT_NE(shown.find(synopsis), std::string::npos) << synopsis << "\n" << shown;
}

TEST_F(Installation, CompletesTheCommandsAndOptionsInEveryShell)
{
    auto bashCompletion = installed("share/bash-completion/completions/tilebeat").string();
    // Plays the part of bash: sets the words and the index of the one being completed, counting
    // tilebeat as 0, then calls the function and prints its candidates on one line. The script is
    // in single quotes, so words must not contain any.
    auto bash = [&](const std::string& words, int current) {
        return runCommand("bash -c 'source \"" + bashCompletion + "\"; COMP_WORDS=(" + words
            + "); COMP_CWORD=" + std::to_string(current) + "; _tilebeat; echo \"${COMPREPLY[*]}\"'")
            .output;
    };
    EXPECT_EQ(
        bash("tilebeat \"\"", 1), "list render --resources --audio --connect --quantize --help --version\n");
    EXPECT_EQ(bash("tilebeat --quantize \"\"", 2), "off beat bar\n");
    EXPECT_EQ(bash("tilebeat render --b", 2), "--bpm\n");
    // A tempo is free text, so there are no candidates and only echo's newline remains.
    EXPECT_EQ(bash("tilebeat render --bpm \"\"", 3), "\n");
    EXPECT_EQ(bash("tilebeat --audio \"\"", 2), "auto jack pipewire device null\n");
    EXPECT_EQ(bash("tilebeat --connect \"\"", 2), "playback none\n");
    // As bash splits "--audio=" and "--audio=j" at the equals sign.
    EXPECT_EQ(bash("tilebeat --audio =", 2), "auto jack pipewire device null\n");
    EXPECT_EQ(bash("tilebeat --audio = j", 3), "jack\n");
    EXPECT_EQ(bash("tilebeat render --l", 2), "--loop --loops\n");
    EXPECT_EQ(bash("tilebeat list --l", 2), "--long --loops\n");
    EXPECT_EQ(bash("tilebeat render --lo", 2), "--loop --loops\n");
    // A loop folder, once its name is begun; the installed prefix holds share/.
    auto begun = prefix->path().string() + "/sh";
    EXPECT_EQ(bash("tilebeat \"" + begun + "\"", 1), prefix->path().string() + "/share\n");
    EXPECT_EQ(bash("tilebeat list --loops \"" + begun + "\"", 3), prefix->path().string() + "/share\n");

    auto fishCompletion = installed("share/fish/vendor_completions.d/tilebeat.fish").string();
    // complete -C prints what fish would offer for the line, one candidate per row with a tab
    // before its description. --no-config keeps the user's own completions out. A trailing space
    // in the line starts a new word.
    auto fish = [&](const std::string& line) {
        return runCommand(
            "fish --no-config -c 'source \"" + fishCompletion + "\"; complete -C \"" + line + "\"'")
            .output;
    };
    EXPECT_EQ(
        fish("tilebeat "), "list\tPrint the loops in loop order\nrender\tPlay one loop into a WAV file\n");
    EXPECT_EQ(fish("tilebeat --connect "),
        "none\tWhat the JACK ports connect to\nplayback\tWhat the JACK ports connect to\n");
    // The order differs from bash's "off beat bar", so the expected text cannot be shared.
    EXPECT_EQ(fish("tilebeat --quantize "),
        "bar\tWhere a tap starts while a loop plays\nbeat\tWhere a tap starts while a loop plays\n"
        "off\tWhere a tap starts while a loop plays\n");
    EXPECT_NE(fish("tilebeat render --").find("--bpm\t"), std::string::npos);
    EXPECT_EQ(fish("tilebeat list --").find("--bpm\t"), std::string::npos);
    // The tab ends the name, so "--loops" cannot satisfy the search for "--loop".
    EXPECT_NE(fish("tilebeat render --").find("--loop\t"), std::string::npos);
    EXPECT_NE(fish("tilebeat render --").find("--loops\t"), std::string::npos);
    EXPECT_NE(fish("tilebeat list --").find("--long\t"), std::string::npos);
    EXPECT_EQ(fish("tilebeat render --").find("--long\t"), std::string::npos);
    EXPECT_NE(fish("tilebeat " + begun).find(prefix->path().string() + "/share/"), std::string::npos);

    // zsh completes only inside an interactive shell's completion system: its function is only parsed.
    auto zsh = runCommand("zsh -n '" + installed("share/zsh/site-functions/_tilebeat").string() + "'");
    EXPECT_EQ(zsh.status, 0) << zsh.output;
}

} // namespace

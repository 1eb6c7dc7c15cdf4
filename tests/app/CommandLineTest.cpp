// The command line as the parser reads it: each option in both of its forms, and what it refuses.

#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace tilebeat;

namespace {

// Feeds argument lists to parseCommandLine and checks the variant it returns: a CommandLine, whose
// fields are compared, or a CommandLineError, whose message must match word for word. Longer
// command lines are written as one string and split by words(), which breaks at whitespace and
// knows no quoting, so a value that is empty or holds a space needs a braced list instead. No
// program name leads the arguments. Where a parse is expected to succeed, most tests call std::get
// directly, which throws on an error and so fails the test.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

TEST(CommandLine, TakesAnOptionsValueFromTheNextArgumentOrAfterAnEqualsSign)
{
    // Both spellings run through the same expectations, so an option that works in one form only
    // fails under the trace of the other.
    for (auto* arguments :
        { "render --loop 3 --tempo 1.5 --volume 0.5 --resources /r --audio null -o out.wav",
            "render --loop=3 --tempo=1.5 --volume=0.5 --resources=/r --audio=null -o=out.wav" }) {
        SCOPED_TRACE(arguments);
        auto parsed = parseCommandLine(words(arguments));
        // Stops before the std::get below would throw. The message is read only when the assertion
        // fails, that is, when the variant does hold an error.
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed))
            << std::get<CommandLineError>(parsed).message;
        auto& commandLine = std::get<CommandLine>(parsed);
        EXPECT_EQ(commandLine.command, Command::Render);
        EXPECT_EQ(commandLine.loop, 3);
        // 1.5 and 0.5 are exact in binary, so plain equality is enough.
        EXPECT_EQ(commandLine.tempo, 1.5);
        EXPECT_EQ(commandLine.volume, 0.5);
        EXPECT_EQ(commandLine.resourcesDirectory, "/r");
        EXPECT_EQ(commandLine.audioOutput, AudioOutputChoice::Null);
        EXPECT_EQ(commandLine.outputFile, "out.wav");
    }
}

TEST(CommandLine, ConnectsThePortsToPlaybackUnlessToldNone)
{
    EXPECT_EQ(std::get<CommandLine>(parseCommandLine({})).outputConnection, OutputConnection::Playback);
    EXPECT_EQ(std::get<CommandLine>(parseCommandLine({ "--connect", "playback" })).outputConnection,
        OutputConnection::Playback);
    EXPECT_EQ(std::get<CommandLine>(parseCommandLine({ "--connect=none" })).outputConnection,
        OutputConnection::None);
}

TEST(CommandLine, AValueAfterTheEqualsSignMayBeEmptyOrHoldAnotherEqualsSign)
{
    // The name ends at the first equals sign: "--resources=/a=b" gives "--resources" and "/a=b".
    auto parsed = std::get<CommandLine>(parseCommandLine({ "--resources=/a=b" }));
    EXPECT_EQ(parsed.resourcesDirectory, "/a=b");
    parsed = std::get<CommandLine>(parseCommandLine({ "--resources=" }));
    EXPECT_EQ(parsed.resourcesDirectory, "");
}

TEST(CommandLine, VersionAndHelpNeedNothingElse)
{
    auto version = std::get<CommandLine>(parseCommandLine({ "--version" }));
    EXPECT_TRUE(version.versionRequested);
    EXPECT_FALSE(version.helpRequested);
    // A bare render is otherwise incomplete, as it needs an output file; asking for the version
    // lifts that.
    EXPECT_TRUE(std::get<CommandLine>(parseCommandLine({ "render", "--version" })).versionRequested);
    EXPECT_TRUE(std::get<CommandLine>(parseCommandLine({ "list", "-h" })).helpRequested);
}

TEST(CommandLine, OnlyTheListIsLong)
{
    EXPECT_FALSE(std::get<CommandLine>(parseCommandLine({ "list" })).longListing);
    auto parsed = std::get<CommandLine>(parseCommandLine({ "list", "--loops", "/l", "--long" }));
    EXPECT_EQ(parsed.command, Command::List);
    EXPECT_TRUE(parsed.longListing);
    EXPECT_EQ(parsed.loopFolder, "/l");
}

TEST(CommandLine, TheWindowStartsWithTheQuantiseItIsGivenAndARenderWithTheSessionTempo)
{
    EXPECT_EQ(std::get<CommandLine>(parseCommandLine({})).quantize, std::nullopt);
    // Only the first pair names its type. The list's element type is deduced from it, and the
    // other braces convert to it.
    for (auto [word, quantize] :
        { std::pair { "off", Quantize::Off }, { "beat", Quantize::Beat }, { "bar", Quantize::Bar } }) {
        EXPECT_EQ(std::get<CommandLine>(parseCommandLine({ "--quantize", word })).quantize, quantize);
        // The std::string is needed because two character pointers cannot be added. A folder after
        // the option must not disturb it.
        EXPECT_EQ(
            std::get<CommandLine>(parseCommandLine({ std::string("--quantize=") + word, "/loops" })).quantize,
            quantize);
    }
    // Giving --bpm leaves the tempo factor at 1.0, and leaving it out yields nullopt rather than a
    // number.
    auto render = std::get<CommandLine>(parseCommandLine(words("render --loop 0 --bpm=97.5 -o x.wav")));
    EXPECT_EQ(render.bpm, 97.5);
    EXPECT_EQ(render.tempo, 1.0);
    EXPECT_EQ(std::get<CommandLine>(parseCommandLine(words("render --loop 0 -o x.wav"))).bpm, std::nullopt);
}

TEST(CommandLine, RefusesWhatItDoesNotKnowWithTheReason)
{
    struct Case {
        const char* arguments;
        const char* reason;
    };
    // The type is spelled out because nested braces alone give the compiler nothing to deduce.
    // Options belong to commands: "--loop=1" is unknown by itself yet known after render, and
    // --quantize is the reverse.
    for (auto [arguments, reason] : std::initializer_list<Case> {
             { "--version=1", "--version takes no value" },
             { "--help=yes", "--help takes no value" },
             { "-h=yes", "-h takes no value" },
             { "--audio=loud", "--audio must be auto, jack, pipewire, device or null, not 'loud'" },
             { "--audio", "--audio needs a value" },
             { "--connect=all", "--connect must be playback or none, not 'all'" },
             { "--frobnicate=1", "unknown argument '--frobnicate=1'" },
             { "-o=x.wav", "unknown argument '-o=x.wav'" },
             { "--loop=1", "unknown argument '--loop=1'" },
             { "render --loop=-1 -o x.wav", "--loop must be a loop number from 0, not '-1'" },
             { "render --tempo=0 --loop 0 -o x.wav", "--tempo must be a number from 1/32 to 32, not '0'" },
             { "render --loop 0", "render needs -o FILE.wav" },
             { "list --long=yes", "--long takes no value" },
             { "--long", "unknown argument '--long'" },
             { "render --long --loop 0 -o x.wav", "unknown argument '--long'" },
             { "--quantize=Bar", "--quantize must be off, beat or bar, not 'Bar'" },
             { "--quantize", "--quantize needs a value" },
             { "list --quantize bar", "unknown argument '--quantize'" },
             { "render --quantize bar --loop 0 -o x.wav", "unknown argument '--quantize'" },
             { "--bpm 120", "unknown argument '--bpm'" },
             { "render --bpm=-5 --loop 0 -o x.wav", "--bpm must be a number from 1 to 1000, not '-5'" },
             { "render --tempo 1.5 --bpm 120 --loop 0 -o x.wav",
                 "--tempo and --bpm cannot be given together: each sets the render's rate" },
         }) {
        SCOPED_TRACE(arguments);
        // "--bpm 120" becomes two arguments, so the message quotes just '--bpm', while
        // "--frobnicate=1" stays one and is quoted whole.
        auto parsed = parseCommandLine(words(arguments));
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed));
        EXPECT_EQ(std::get<CommandLineError>(parsed).message, reason);
    }
}

} // namespace

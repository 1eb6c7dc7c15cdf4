// Runs the real binary's list command against directories made by the test.

#include "platform/audio/files/AudioFileDecoding.h"
#include "tests/support/DamagedSoundFiles.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With the settings in `configuration`: by default a folder that does not exist, so that no loop
// settings of the user's change what is listed.
tilebeat::CommandOutcome run(
    const std::string& arguments, const std::filesystem::path& configuration = "/nonexistent/tilebeat-config")
{
    // The assignment in front of the command reaches that one process only, so the test's own
    // environment stays as it is. The quotes keep a configuration path with spaces whole; the
    // arguments go in bare, so the shell splits them into words and a path among them must hold no
    // spaces.
    return tilebeat::runCommand(
        "XDG_CONFIG_HOME='" + configuration.string() + "' " + std::string(TILEBEAT_BINARY) + " " + arguments);
}

// The files hold plain text, which is enough for the short list of bundled loops: it goes by name
// and kind of file, not by sound. Tests that need sound add a folder of their own inside the
// directory, so that TearDown removes it too.
class ListCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run side by side apart. Tests within one process
        // get the same name one after the other, so each needs TearDown to have emptied it.
        directory = std::filesystem::temp_directory_path() / ("tilebeat-list-" + std::to_string(getpid()));
        // This makes the directory and its subfolder in one go, and must come first: an ofstream
        // does not create missing folders, and the writes below would fail without a word.
        std::filesystem::create_directories(directory / "sub");
        // Two of these must never show up in a list of bundled loops: s4.wav, which is no mp3, and
        // sub/s0.mp3, which is not at the top level. The rest are out of order, with s10 before
        // s2, so that a list in creation or plain text order fails.
        for (auto* name :
            { "s10.mp3", "s2.mp3", "s1.mp3", "loops7.mp3", "s4.wav", "drums.mp3", "sub/s0.mp3" })
            std::ofstream(directory / name) << "not really audio";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    // A folder of loops whose tempi come from a tag, the sound, the name, and the length of the mp3 `untold`.
    std::filesystem::path makeLoopsOfEveryTempoSource(const std::string& untold) const
    {
        // A subfolder does not disturb the bundled list, which takes the top level only.
        auto folder = directory / "mine";
        std::filesystem::create_directories(folder);
        using tilebeat::SoundFormat;
        // A steady tone has no onsets to detect a tempo from, so these loops fall back on what
        // else tells it. The length is in seconds: 2.5 gives 110250 frames.
        auto tone
            = [](double seconds) { return tilebeat::sine(330, static_cast<std::size_t>(seconds * 44100)); };
        // At 2.5 s the tag's 144 BPM makes 2.5 * 144 / 60 = 6 beats. The mp3 below has the same
        // length and no tag, and gets 96 BPM, so the two show that a tag wins over the length.
        tilebeat::writeSoundFile(folder / "s1.flac", tone(2.5), SoundFormat::Flac);
        tilebeat::writeBpmTag(folder / "s1.flac", "144");
        // 3.2 s of clicks at 150 BPM are 8 beats, and nothing but the sound says so.
        tilebeat::writeSoundFile(folder / "s2.wav", tilebeat::clicks(150, 3.2), SoundFormat::Wav16);
        // The name's 90 BPM over 4 s makes 6 beats.
        tilebeat::writeSoundFile(folder / "drums_90bpm.wav", tone(4), SoundFormat::Wav16);
        // With no tag, onsets or number in its name, only the length is left: 4 beats in 2.5 s are
        // 96 BPM.
        tilebeat::writeMp3(folder / untold, tone(2.5));
        return folder;
    }

    // Made by SetUp and removed with all it holds by TearDown.
    std::filesystem::path directory;
};

// The number in the name decides, whether it follows "s" or "loops", so loops7 stands between s2
// and s10. A name without a number comes last.
TEST_F(ListCommand, PrintsTheTopLevelLoopFilesInLoopOrder)
{
    // The outcome holds standard error as well as standard output, so the exact comparison also
    // shows that nothing was warned about.
    auto outcome = run("list --resources " + directory.string());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "s1.mp3\ns2.mp3\nloops7.mp3\ns10.mp3\ndrums.mp3\n");
}

// Each odd entry has a name that would make it a loop, so only its kind can rule it out. The two
// names with control characters belong to regular files and must be listed, escaped.
TEST_F(ListCommand, OnlyRegularFilesAreLoopsAndEveryNamePrintsOnOneLine)
{
    std::filesystem::create_directory(directory / "s3.mp3");
    // Opening a pipe that nobody writes to blocks, so a list that opened its entries to check them
    // would hang here.
    ASSERT_EQ(mkfifo((directory / "s5.mp3").c_str(), 0600), 0);
    // A link counts as what it leads to: this one leads nowhere and the next to a device, so both
    // are skipped, while s8.mp3 leads to a regular file and is listed.
    std::filesystem::create_symlink(directory / "nothing", directory / "s6.mp3");
    std::filesystem::create_symlink("/dev/zero", directory / "s7.mp3");
    std::filesystem::create_symlink(directory / "s1.mp3", directory / "s8.mp3");
    std::ofstream(directory / "s9\nfake.mp3") << "not really audio";
    // The backslash is part of the name and prints doubled, which keeps it apart from the
    // backslash that starts an escape.
    std::ofstream(directory / "s11\x1b[2J\\.mp3") << "not really audio";

    auto list = std::string(TILEBEAT_BINARY) + " list --resources " + directory.string();
    // The redirection inside the braces belongs to the list command alone, so only its standard
    // output is left to capture.
    auto listed = tilebeat::runCommand("{ " + list + " 2>/dev/null; }");
    EXPECT_EQ(listed.status, 0);
    // The last two names have more than a number before the extension, so they stand with
    // drums.mp3 after the numbered loops, in text order: "s11" comes before "s9".
    EXPECT_EQ(listed.output,
        "s1.mp3\ns2.mp3\nloops7.mp3\ns8.mp3\ns10.mp3\ndrums.mp3\ns11\\x1b[2J\\\\.mp3\ns9\\nfake.mp3\n");
    // The order matters: standard error is first sent to where standard output goes, and only then
    // is standard output dropped. The other way round both would be lost.
    auto warnings = tilebeat::runCommand("{ " + list + " 2>&1 >/dev/null; }");
    // One line each for the folder, the pipe, the broken link and the device. Counting line ends
    // also shows that no warning is split.
    EXPECT_EQ(std::count(warnings.output.begin(), warnings.output.end(), '\n'), 4) << warnings.output;
    for (auto* skipped : { "s3.mp3", "s5.mp3", "s6.mp3", "s7.mp3" })
        EXPECT_NE(warnings.output.find(std::string(skipped) + ": not a regular file"), std::string::npos)
            << skipped;
}

// A user's folder is sorted by whole name with numbers compared as numbers, so drums.aiff comes
// first here, where the bundled list puts it last.
TEST_F(ListCommand, ALoopFolderListsEveryAudioFormatInNaturalOrder)
{
    auto folder = directory / "mine";
    // Makes the folder and, inside it, a directory with a loop's name, which must not be listed.
    std::filesystem::create_directories(folder / "s0.wav");
    // At 48 kHz, which Opus takes.
    auto tone = tilebeat::sine(440, 4800, 48000);
    using tilebeat::SoundFormat;
    // The capitals in s1.WAV check that the extension is matched in either case.
    for (auto [name, format] : { std::pair { "s2.flac", SoundFormat::Flac }, { "s1.WAV", SoundFormat::Wav16 },
             { "loops3.ogg", SoundFormat::Vorbis }, { "s4.opus", SoundFormat::Opus },
             { "s5.aif", SoundFormat::Aiff }, { "drums.aiff", SoundFormat::Aiff } })
        tilebeat::writeSoundFile(folder / name, tone, format);
    tilebeat::writeMp3(folder / "s10.mp3", tone);
    // Another kind of file, a hidden file and an unfinished download: none is a loop, and none may
    // cause a warning, since the output below is compared whole.
    for (auto* name : { "notes.txt", ".s6.wav", "s7.mp3.part" })
        std::ofstream(folder / name) << "not really audio";
    auto outcome = run("list --loops " + folder.string() + " --resources " + directory.string());
    EXPECT_EQ(outcome.status, 0);
    // None of the bundled names appear, so the given folder takes their place, and s5 comes before
    // s10.
    EXPECT_EQ(outcome.output, "drums.aiff\nloops3.ogg\ns1.WAV\ns2.flac\ns4.opus\ns5.aif\ns10.mp3\n");
}

// A file that cannot be read has no number in the window, so it has none here either: loop 1 is the
// window's second tile, and the file is named on standard error.
TEST_F(ListCommand, ALoopFolderNumbersOnlyTheLoopsThatCanBeRead)
{
    auto folder = directory / "mine";
    std::filesystem::create_directories(folder);
    auto tone = tilebeat::sine(440, 4410);
    tilebeat::writeSoundFile(folder / "s1.wav", tone, tilebeat::SoundFormat::Wav16);
    // It starts as a WAV file does, so it takes reading beyond the first bytes to find that it is
    // none.
    std::ofstream(folder / "s2.wav") << "RIFF but not really audio";
    tilebeat::writeMp3(folder / "s3.mp3", tone);
    auto listed = run("list --loops " + folder.string() + " --resources " + directory.string());
    EXPECT_EQ(listed.status, 0);
    // The skipped file does not fail the command, and its warning comes before the list.
    EXPECT_EQ(listed.output,
        "tilebeat: skipped: " + (folder / "s2.wav").string() + ": Format not recognised.\ns1.wav\ns3.mp3\n");

    auto rendered = directory / "second.wav";
    // Loops count from 0, so 1 must be s3.mp3. If s2.wav kept its number, this would ask for the
    // unreadable file and fail.
    auto render = run("render --loops " + folder.string() + " --resources " + directory.string()
        + " --loop 1 -o " + rendered.string());
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_TRUE(std::filesystem::exists(rendered));
}

// A name that would set the terminal's title, clear it and split the warning in two.
TEST_F(ListCommand, ASkippedFileIsNamedOnOneLineThatCannotDriveTheTerminal)
{
    auto folder = directory / "mine";
    std::filesystem::create_directories(folder);
    // The bell character has no short escape in the output and prints as \x07, while the line end
    // prints as \n.
    std::ofstream(folder / "s1\x1b]0;owned\a\x1b[2J\nfake.wav") << "RIFF but not really audio";
    auto listed = run("list --loops " + folder.string() + " --resources " + directory.string());
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output,
        "tilebeat: skipped: " + folder.string() + "/s1\\x1b]0;owned\\x07\\x1b[2J\\nfake.wav: Format not recognised.\n");

    // A file cut short is named by its decoder, on a thread of its own, when its tempo is found.
    std::filesystem::remove(folder / "s1\x1b]0;owned\a\x1b[2J\nfake.wav");
    // This file can still be read, so only decoding it brings out the damage. The first file had
    // to go, or its warning would be counted too.
    for (const auto& file : tilebeat::damagedSoundFiles(directory)) {
        if (file.name == "missing-its-last-byte.flac")
            std::ofstream(folder / "s2\x1b[2J\nfake.flac", std::ios::binary) << file.bytes;
    }
    // The long list is needed here: finding a tempo decodes the sound, which the short list did
    // not need to do.
    auto list = std::string(TILEBEAT_BINARY) + " list --long --loops " + folder.string() + " --resources "
        + directory.string();
    auto warnings = tilebeat::runCommand("{ " + list + " 2>&1 >/dev/null; }");
    EXPECT_EQ(std::count(warnings.output.begin(), warnings.output.end(), '\n'), 1) << warnings.output;
    // It does not say "skipped", because the loop stays in the list.
    EXPECT_TRUE(warnings.output.starts_with("tilebeat: " + folder.string() + "/s2\\x1b[2J\\nfake.flac: cut short"))
        << warnings.output;
}

// The fields are separated by tabs: name, tempo, beats, where the tempo came from and play mode.
// The four loops cover the four sources a file itself can offer.
TEST_F(ListCommand, ALongListGivesEachLoopsTempoBeatsTheirSourceAndPlayMode)
{
    // A tab in a name would end its field: it prints as an escape, as in the short list.
    auto folder = makeLoopsOfEveryTempoSource("pad\tfour.mp3");
    auto outcome = run("list --long --loops " + folder.string() + " --resources " + directory.string());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output,
        "drums_90bpm.wav\t90.0\t6\tname\tonce\n"
        "pad\\tfour.mp3\t96.0\t4\tlength\tonce\n"
        "s1.flac\t144.0\t6\ttag\tonce\n"
        "s2.wav\t150.0\t8\tdetected\tonce\n");
}

// What the user set for a loop wins over what its file tells: a folder's loop is kept under its absolute
// path, a bundled one under its name.
TEST_F(ListCommand, ALongListGivesTheTempoAndPlayModeSetForALoop)
{
    auto folder = makeLoopsOfEveryTempoSource("pad.mp3");
    auto configuration = directory / "configuration";
    std::filesystem::create_directories(configuration / "tilebeat");
    // The key goes into the XML as it is, so it must hold no characters that XML reserves.
    auto entry = [&](const std::string& key, const std::string& values) {
        return "<key>" + key + "</key><dict>" + values + "</dict>";
    };
    // The stream is a temporary that closes at the end of the statement, so the settings are
    // complete on disk before the command reads them.
    std::ofstream(configuration / "tilebeat" / "loops.plist")
        << "<plist version=\"1.0\"><dict>"
        // A tempo alone takes the whole beats nearest it: 8 of the loop's 4 s at 120.
        << entry((folder / "drums_90bpm.wav").string(),
               "<key>tempo</key><real>120</real><key>playMode</key><string>loop</string>")
        << entry((folder / "s1.flac").string(),
               "<key>beats</key><integer>3</integer><key>playMode</key><string>gate</string>")
        << entry((folder / "s2.wav").string(), "<key>playMode</key><string>toggle</string>")
        << entry((folder / "pad.mp3").string(), "<key>playMode</key><string>sometimes</string>")
        // The bundled loop of that name, not the folder's.
        << entry("pad.mp3", "<key>beats</key><integer>2</integer>") << "</dict></plist>";
    auto outcome
        = run("list --long --loops " + folder.string() + " --resources " + directory.string(), configuration);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // Beats alone set the tempo from the length: 3 in 2.5 s are 72 BPM. A play mode alone leaves
    // the detected tempo in place, and the unknown mode "sometimes" counts as the default, once.
    EXPECT_EQ(outcome.output,
        "drums_90bpm.wav\t120.0\t8\tset\tloop\n"
        "pad.mp3\t96.0\t4\tlength\tonce\n"
        "s1.flac\t72.0\t3\tset\tgate\n"
        "s2.wav\t150.0\t8\tdetected\ttoggle\n");

    // The same folder now serves as the bundled one, so only its mp3 is listed, and the entry
    // under the bare name applies: 2 beats in 2.5 s are 48 BPM.
    auto bundled = run("list --long --resources " + folder.string(), configuration);
    EXPECT_EQ(bundled.status, 0) << bundled.output;
    EXPECT_EQ(bundled.output, "pad.mp3\t48.0\t2\tset\tonce\n");
    // Listing changes nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configuration / "tilebeat"), {}), 1);
}

// The loop keeps its line, so that line N is still loop N, and the command fails.
TEST_F(ListCommand, ALongListOfLoopsThatCannotBeDecodedFails)
{
    auto list = std::string(TILEBEAT_BINARY) + " list --long --resources " + directory.string();
    auto listed = tilebeat::runCommand("{ " + list + " 2>/dev/null; }");
    // Unlike an unreadable file in a user's folder, which is skipped with status 0, a bundled one
    // stays listed and turns the status to 1.
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.output,
        "s1.mp3\t-\t-\t-\tonce\ns2.mp3\t-\t-\t-\tonce\nloops7.mp3\t-\t-\t-\tonce\n"
        "s10.mp3\t-\t-\t-\tonce\ndrums.mp3\t-\t-\t-\tonce\n");
    auto warnings = tilebeat::runCommand("{ " + list + " 2>&1 >/dev/null; }");
    // One warning for each bundled loop; s4.wav is not one of them.
    EXPECT_EQ(std::count(warnings.output.begin(), warnings.output.end(), '\n'), 5) << warnings.output;
    EXPECT_NE(warnings.output.find((directory / "drums.mp3").string()), std::string::npos) << warnings.output;
}

// Every bundled loop is one or two bars at 120 BPM.
TEST(BundledLoops, ListLongAt120BeatsByTheirLength)
{
    auto outcome = run("list --long --resources " TILEBEAT_SOURCE_RESOURCES);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    std::istringstream lines(outcome.output);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        SCOPED_TRACE(line);
        auto name = line.substr(0, line.find('\t'));
        auto loop = tilebeat::decodeAudioFile(std::string(TILEBEAT_SOURCE_RESOURCES "/") + name, 44100);
        ASSERT_FALSE(loop.isError()) << loop.error().message;
        // 120 BPM is two beats a second, so 88200 frames are 4 beats and 176400 are 8. Rounding
        // absorbs a few frames more or less.
        auto beats = std::lround(static_cast<double>(loop.value().frameCount()) / 44100 * 2);
        EXPECT_TRUE(beats == 4 || beats == 8);
        // The source may be either of two, as a loop's sound may or may not give its tempo away;
        // the tempo and beats must come out the same.
        EXPECT_TRUE(std::regex_match(
            line, std::regex(name + "\t120\\.0\t" + std::to_string(beats) + "\t(detected|length)\tonce")));
    }
    // Without this an empty list would pass, as the loop above would check nothing.
    EXPECT_EQ(count, 14u);
}

// Each damaged file says itself whether it is unreadable and what the program has to say about it,
// so one loop checks both outcomes.
TEST_F(ListCommand, ADamagedLoopIsListedWhenItPlaysAndSkippedWithItsReasonWhenItIsUnreadable)
{
    auto folder = directory / "mine";
    std::filesystem::create_directories(folder);
    auto files = tilebeat::damagedSoundFiles(directory);
    for (const auto& file : files)
        std::ofstream(folder / file.name, std::ios::binary) << file.bytes;
    auto list = std::string(TILEBEAT_BINARY) + " list --loops " + folder.string() + " --resources "
        + directory.string();
    auto listed = tilebeat::runCommand("{ " + list + " 2>/dev/null; }");
    auto warnings = tilebeat::runCommand("{ " + list + " 2>&1 >/dev/null; }");
    EXPECT_EQ(listed.status, 0);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        auto skipped = "tilebeat: skipped: " + (folder / file.name).string() + ": ";
        auto warning = warnings.output.find(skipped);
        // Comparing the two truth values covers both directions: a readable file must be listed
        // and an unreadable one must not.
        EXPECT_EQ(listed.output.find(file.name + "\n") != std::string::npos, !file.isUnreadable())
            << listed.output;
        EXPECT_EQ(warning != std::string::npos, file.isUnreadable()) << warnings.output;
        if (file.isUnreadable()) {
            auto line = warnings.output.substr(warning, warnings.output.find('\n', warning) - warning);
            // The search starts after the prefix, so a reason cannot be found by chance in the
            // file's own name or path.
            EXPECT_NE(line.find(file.said, skipped.size()), std::string::npos) << line;
        }
    }

    // What a damaged loop plays has a tempo too: the long list names the same loops, and fails on none.
    auto listedLong = tilebeat::runCommand("{ " + list + " --long 2>/dev/null; }");
    EXPECT_EQ(listedLong.status, 0);
    // The dot does not match a line end, so this cuts each line at its first tab and leaves the
    // names, one to a line.
    EXPECT_EQ(std::regex_replace(listedLong.output, std::regex("\t.*"), ""), listed.output);
}

TEST_F(ListCommand, AMissingDirectoryIsAOneLineFailure)
{
    // The option is given with an equals sign here and with a space in the other tests, so both
    // forms are covered.
    auto outcome = run("list --resources=" + (directory / "missing").string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1);
    EXPECT_NE(outcome.output.find("does not exist"), std::string::npos);
}

// Status 2 means that the command line itself was wrong; status 1 is kept for what fails while
// running.
TEST(CommandLineErrors, BadArgumentsGiveOneLineAndStatus2)
{
    for (auto* arguments : { "list --frobnicate", "list --resources", "render --loop x -o out.wav",
             "--audio loud", "--audio=loud", "--version=1", "a-folder another-folder" }) {
        auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << arguments;
    }
}

// The arguments are well formed, so the status is 1 and not 2, both for opening the folder and for
// listing it.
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
    // Naming a server that does not exist makes the connection fail even on a machine where JACK
    // is running.
    auto outcome = tilebeat::runCommand("JACK_DEFAULT_SERVER=tilebeat-no-such-server "
        + std::string(TILEBEAT_BINARY) + " --audio=jack --resources " TILEBEAT_SOURCE_RESOURCES);
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
}

TEST(VersionCommand, PrintsTheVersionAndTheLicence)
{
    auto outcome = run("--version");
    EXPECT_EQ(outcome.status, 0);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // version is the whole first line.
    EXPECT_EQ(outcome.output.rfind("tilebeat " TILEBEAT_VERSION "\n", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("GPL-3.0-or-later"), std::string::npos) << outcome.output;
}

} // namespace

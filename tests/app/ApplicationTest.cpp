// The real application on Qt's offscreen platform, with a private JACK server (or PipeWire session) and
// defaults of its own.

#include "platform/midi/MidiMap.h"
#include "platform/settings/DefaultsFile.h"
#include "tests/dbus/SleepAnnouncer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/DamagedSoundFiles.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestAudio.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>

using namespace tilebeat;

namespace {

// Gives an empty string when the file cannot be opened, so a log can be polled before the
// application has created it.
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class Application : public testing::Test {
protected:
    Application()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", configuration.path().c_str(), 1);
        // In sanitizer builds: the application ends without tearing anything down, by design, and the
        // libraries under Qt keep a little memory to the end; neither is a leak to report.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::filesystem::create_directories(defaultsFile().parent_path());
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // any `start`. It holds one key that a normal quit must remove and one that it must keep.
        std::ofstream(defaultsFile()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>fileNameActive</key><string>s3</string>
<key>other</key><string>kept</string>
</dict></plist>)";
    }
    ~Application() override
    {
        // The pid is still set only when a test ended without reaping its child, for example after
        // a failed assertion. The members are destroyed after this body, so the child is gone
        // before `configuration` is.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::filesystem::path defaultsFile() const
    {
        return configuration.path() / "tilebeat" / "defaults.plist";
    }

    void start(std::vector<std::string> options = {})
    {
        auto output = (configuration.path() / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // `O_TRUNC` empties the log at each start, so a test that starts the application twice
        // reads only the second run's lines afterwards.
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added: standard output must already lead to the
        // log when standard error is made a copy of it.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string binary = TILEBEAT_BINARY;
        // `posix_spawn` wants writable `char*` arguments ended by a null pointer. These point into
        // `binary` and `options`, which both live until the call has returned.
        std::vector<char*> arguments { binary.data() };
        for (auto& option : options)
            arguments.push_back(option.data());
        arguments.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, arguments.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Ends the application with `signalNumber` and returns its exit status.
    int stop(int signalNumber)
    {
        // Call this only for an application that was started and not yet reaped: the pid is 0
        // otherwise, and a signal sent to 0 goes to the test's own process group.
        kill(m_pid, signalNumber);
        return waitForExit();
    }
    // Waits for the application to exit by itself and returns its exit status; -1 when it did not within
    // a few seconds.
    int waitForExit()
    {
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With `WNOHANG` the call returns 0 while the child still runs and its pid once it has
        // ended, so the loop looks every 10 milliseconds for up to 10 seconds.
        while (waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                // This wait blocks, which is fine after `SIGKILL`, and it reaps the child. Setting
                // the pid to 0 then keeps the destructor from signalling a process that no longer
                // exists.
                waitpid(m_pid, &status, 0);
                m_pid = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = 0;
        // Death by a signal gives -1 too. A test that expects 0 from `stop(SIGTERM)` therefore
        // passes only when the application handled the signal and exited by itself; the signal's
        // default action would fail it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool portsListed()
    {
        // The two names must stand on neighbouring lines of the listing, so a client that has only
        // its first port so far does not count.
        return eventually(
            [] {
                return runCommand(std::string(boundedJackTool) + "jack_lsp")
                           .output.find("tilebeat:out_1\ntilebeat:out_2\n")
                    != std::string::npos;
            },
            std::chrono::seconds(10));
    }

    TemporaryDirectory configuration;

protected:
    // The names of the application's threads, one a thread.
    std::vector<std::string> threadNames() const
    {
        std::vector<std::string> names;
        auto tasks = std::filesystem::path("/proc") / std::to_string(m_pid) / "task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            auto name = contentOf(task.path() / "comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            names.push_back(name);
        }
        return names;
    }

private:
    pid_t m_pid = 0;
};

// A quit asked for while tilebeat is still starting (the output is open, the window is not there yet)
// is a normal quit too, once it can be.
TEST_F(Application, ASignalWhileItStartsIsANormalQuit)
{
    start({ "--audio", "null" });
    ASSERT_TRUE(eventually([&] {
        return contentOf(configuration.path() / "output.txt").find("audio output:") != std::string::npos;
    }));
    EXPECT_EQ(stop(SIGTERM), 0) << contentOf(configuration.path() / "output.txt");
    // The remembered loop is gone only if the termination step ran, so this tells a normal quit
    // from a bare exit with status 0.
    EXPECT_EQ(contentOf(defaultsFile()).find("fileNameActive"), std::string::npos);
}

TEST_F(Application, PublishesItsPortsAndEndsCleanlyOnATerminationSignal)
{
    JackServer server;
    // The defaults are written once, before the first pass. The later passes start from the file
    // the previous run left, so they check that the unrelated key survives repeated quits. They
    // also need the ports to come back under the same client name.
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        start();
        ASSERT_TRUE(portsListed()) << contentOf(configuration.path() / "output.txt");
        EXPECT_EQ(stop(signalNumber), 0) << contentOf(configuration.path() / "output.txt");

        auto defaults = contentOf(defaultsFile());
        EXPECT_EQ(defaults.find("fileNameActive"), std::string::npos) << defaults;
        EXPECT_NE(defaults.find("<string>kept</string>"), std::string::npos) << defaults;
    }
}

TEST_F(Application, SaysWhichLoopCannotBeReadAndWhy)
{
    TemporaryDirectory resources;
    for (auto& entry : std::filesystem::directory_iterator(TILEBEAT_SOURCE_RESOURCES))
        std::filesystem::copy(entry.path(), resources.path() / entry.path().filename());
    // Overwrites the copy in the temporary directory, which is why the copying comes first; the
    // source resources stay as they are.
    std::ofstream(resources.path() / "s2.mp3", std::ios::trunc) << "not an mp3 file";
    start({ "--resources", resources.path().string(), "--audio", "null" });
    auto output = [&] { return contentOf(configuration.path() / "output.txt"); };
    EXPECT_TRUE(eventually(
        [&] { return output().find("tilebeat: Cannot read the loop s2.mp3: ") != std::string::npos; },
        std::chrono::seconds(10)))
        << output();
    // The summary must follow the name of s1 directly, so no later loop is listed after the one
    // that failed. The quit below still gives 0: an unreadable loop does not end the application.
    EXPECT_NE(output().find("s1.mp3\nUnable to create all players!\n"), std::string::npos) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

// Once its loops are loaded and its background work is done, an idle tilebeat keeps a few threads, each
// named for what it does: only the main thread has the program's name.
TEST_F(Application, IdleItKeepsAFewThreadsEachNamedForItsJob)
{
    start({ "--resources", TILEBEAT_SOURCE_RESOURCES, "--audio", "null" });
    auto output = [&] { return contentOf(configuration.path() / "output.txt"); };
    ASSERT_TRUE(
        eventually([&] { return output().find("s13.mp3\n") != std::string::npos; }, std::chrono::seconds(10)))
        << output();
    auto idle = [&] {
        auto names = threadNames();
        return names.size() <= 16 && std::count(names.begin(), names.end(), "tilebeat") == 1;
    };
    // The workers end a few seconds after their last job.
    EXPECT_TRUE(eventually(idle, std::chrono::seconds(30)));
    auto names = threadNames();
    std::string listed;
    for (const auto& name : names)
        listed += name + "\n";
    EXPECT_LE(names.size(), 16u) << listed;
    EXPECT_EQ(std::count(names.begin(), names.end(), "tilebeat"), 1) << listed;
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

// Silent output, no JACK server: the loop folder's loops and what is remembered of it.
class LoopFolderApplication : public Application {
protected:
    std::string output() const { return contentOf(configuration.path() / "output.txt"); }
    bool printed(const std::string& text) const
    {
        return eventually([&] { return output().find(text) != std::string::npos; }, std::chrono::seconds(10));
    }
    TemporaryDirectory folder;
};

TEST_F(LoopFolderApplication, TheFolderIsRememberedAcrossARestartAndItsBadFilesAreNamed)
{
    // 4410 samples are a tenth of a second at 44100 samples a second, enough for a file that only
    // has to load.
    writeSoundFile(folder.path() / "s0.wav", sine(440, 4410), SoundFormat::Wav16);
    writeSoundFile(folder.path() / "s1.flac", sine(440, 4410), SoundFormat::Flac);
    std::ofstream(folder.path() / "s2.ogg") << "not audio";

    start({ folder.path().string(), "--audio", "null" });
    ASSERT_TRUE(printed("s1.flac\n")) << output();
    ASSERT_TRUE(printed("skipped: " + (folder.path() / "s2.ogg").string())) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    auto defaults = contentOf(defaultsFile());
    EXPECT_NE(defaults.find("<key>loopFolder</key>"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find(folder.path().string()), std::string::npos) << defaults;

    // No folder is given this time, so the two loops can only come from what the first run stored.
    // The absence of `s0.mp3` shows that the bundled loops were not loaded instead.
    start({ "--audio", "null" });
    ASSERT_TRUE(printed("s0.wav\ns1.flac\n")) << output();
    EXPECT_EQ(output().find("s0.mp3"), std::string::npos) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(LoopFolderApplication, ARememberedFolderThatIsGoneOpensTheWindowAndItsLoopsComeBackWithIt)
{
    auto gone = folder.path() / "gone";
    {
        DefaultsFile defaults(defaultsFile());
        defaults.setObject(gone.string(), "loopFolder");
        ASSERT_TRUE(defaults.synchronize());
    }
    start({ "--audio", "null" });
    ASSERT_TRUE(printed("tilebeat: skipped: " + gone.string() + ": cannot read the folder\n")) << output();
    std::filesystem::create_directory(gone);
    writeSoundFile(gone / "s0.wav", sine(440, 4410), SoundFormat::Wav16);
    EXPECT_TRUE(printed("s0.wav\n")) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(LoopFolderApplication, ASecondTilebeatBesideTheFirstSaysSoAndLeavesTheFirstsSettingsAlone)
{
    TemporaryDirectory otherFolder;
    for (const auto* loops : { &folder, &otherFolder })
        writeSoundFile(loops->path() / "s0.wav", sine(440, 4410), SoundFormat::Wav16);
    start({ folder.path().string(), "--audio", "null" });
    ASSERT_TRUE(printed("s0.wav\n")) << output();

    // The second one opens another folder, which it would remember at once.
    ChildProcess second(
        { TILEBEAT_BINARY, otherFolder.path().string(), "--audio", "null" }, configuration.path() / "second.txt");
    auto secondOutput = [&] { return contentOf(configuration.path() / "second.txt"); };
    EXPECT_TRUE(eventually([&] { return secondOutput().find("s0.wav\n") != std::string::npos; }));
    EXPECT_NE(secondOutput().find("tilebeat: another tilebeat is running with the settings in "
                                  + (configuration.path() / "tilebeat").string()
                                  + ": this one will not save its loop folder, last loop, MIDI map or loop settings\n"),
        std::string::npos)
        << secondOutput();
    EXPECT_EQ(second.stop(SIGTERM), 0) << secondOutput();
    EXPECT_EQ(contentOf(defaultsFile()).find(otherFolder.path().string()), std::string::npos);
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    EXPECT_NE(contentOf(defaultsFile()).find(folder.path().string()), std::string::npos);

    // Alone, a tilebeat saves again.
    start({ otherFolder.path().string(), "--audio", "null" });
    ASSERT_TRUE(printed("s0.wav\n")) << output();
    EXPECT_EQ(output().find("another tilebeat"), std::string::npos) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    EXPECT_NE(contentOf(defaultsFile()).find(otherFolder.path().string()), std::string::npos);
}

// Each file plays what it holds or is skipped with its reason; its tile is painted either way.
TEST_F(LoopFolderApplication, DamagedLoopsPlayWhatTheyHoldOrAreSkippedWithTheirReason)
{
    auto files = damagedSoundFiles(configuration.path());
    for (const auto& file : files)
        std::ofstream(folder.path() / file.name, std::ios::binary) << file.bytes;
    start({ folder.path().string(), "--audio", "null" });
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        auto path = (folder.path() / file.name).string();
        if (file.isUnreadable())
            EXPECT_TRUE(printed("tilebeat: skipped: " + path + ": " + file.said)) << output();
        else
            EXPECT_TRUE(printed("\n" + file.name + "\n")) << output();
    }
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(LoopFolderApplication, AResourcesDirectoryGivenAtStartWinsOverTheRememberedFolder)
{
    writeSoundFile(folder.path() / "s0.wav", sine(440, 4410), SoundFormat::Wav16);
    start({ folder.path().string(), "--audio", "null" });
    ASSERT_TRUE(printed("s0.wav\n")) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();

    start({ "--resources", TILEBEAT_SOURCE_RESOURCES, "--audio", "null" });
    ASSERT_TRUE(printed("s1.mp3\n")) << output();
    EXPECT_EQ(output().find("s0.wav"), std::string::npos) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    EXPECT_EQ(contentOf(defaultsFile()).find("<key>loopFolder</key>"), std::string::npos);
}

TEST_F(LoopFolderApplication, AFolderGivenAtStartWinsOverTheRememberedOneAndIsRememberedInItsPlace)
{
    TemporaryDirectory given;
    writeSoundFile(folder.path() / "remembered.wav", sine(440, 4410), SoundFormat::Wav16);
    writeSoundFile(given.path() / "given.wav", sine(440, 4410), SoundFormat::Wav16);
    {
        DefaultsFile defaults(defaultsFile());
        defaults.setObject(folder.path().string(), "loopFolder");
        ASSERT_TRUE(defaults.synchronize());
    }
    start({ given.path().string(), "--audio", "null" });
    ASSERT_TRUE(printed("given.wav\n")) << output();
    EXPECT_EQ(output().find("remembered.wav"), std::string::npos) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    auto defaults = contentOf(defaultsFile());
    EXPECT_NE(defaults.find(given.path().string()), std::string::npos) << defaults;
    EXPECT_EQ(defaults.find(folder.path().string()), std::string::npos) << defaults;
}

TEST_F(LoopFolderApplication, TheQuantiseGivenAtStartIsRememberedBesideTheOtherSettings)
{
    writeSoundFile(folder.path() / "s0.wav", sine(440, 4410), SoundFormat::Wav16);
    {
        DefaultsFile defaults(defaultsFile());
        defaults.setObject(true, "matchTempos");
        defaults.setObject("beat", "quantize");
        ASSERT_TRUE(defaults.synchronize());
    }
    start({ folder.path().string(), "--audio", "null", "--quantize", "bar" });
    ASSERT_TRUE(printed("s0.wav\n")) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    DefaultsFile defaults(defaultsFile());
    EXPECT_EQ(defaults.valueForKey("quantize"), DefaultsValue("bar"));
    EXPECT_EQ(defaults.valueForKey("matchTempos"), DefaultsValue(true));
}

TEST(ApplicationCommandLine, AResourcesDirectoryThatDoesNotExistIsAOneLineFailure)
{
    auto outcome = runCommand(std::string(TILEBEAT_BINARY) + " --resources /nonexistent/tilebeat");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
}

TEST(ApplicationCommandLine, AResourcesDirectoryWithoutTheLayoutIsAOneLineFailure)
{
    // A folder of one's own loops given as the resources by mistake.
    TemporaryDirectory loops;
    writeMp3(loops.path() / "s0.mp3", sine(440, 4410));
    auto outcome
        = runCommand(std::string(TILEBEAT_BINARY) + " --audio null --resources " + loops.path().string());
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
    EXPECT_NE(outcome.output.find("Main.ui"), std::string::npos) << outcome.output;
}

TEST(ApplicationCommandLine, WithoutADisplayItSaysSoInOneLineAndExitsWithStatus1)
{
    std::string line
        = "tilebeat: no display: set DISPLAY or WAYLAND_DISPLAY, or run with QT_QPA_PLATFORM=offscreen\n";
    auto binary = std::string(TILEBEAT_BINARY) + " --audio null";
    for (auto* environment : {
             "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
             "env -u DISPLAY QT_QPA_PLATFORM=xcb",
             "env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland",
         }) {
        auto outcome = runCommand(std::string(environment) + " " + binary);
        EXPECT_EQ(outcome.status, 1) << environment;
        EXPECT_EQ(outcome.output, line) << environment;
    }
    // A display that is named but cannot be reached is found only when Qt starts, after the audio
    // output has said which it is. Settings of its own: a tilebeat running beside with the user's would
    // have it say that it does not save them.
    TemporaryDirectory configuration;
    auto unreachable = runCommand("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 XDG_CONFIG_HOME="
        + configuration.path().string() + " " + binary);
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.output, "tilebeat: audio output: null, as asked\n" + line);
}

// The running application driven from outside, as a DAW's transport and the desktop's media keys do,
// with the remembered loop s3 (from the defaults) as the current loop. Its output is followed through
// its log and through what it reports to the media keys.
class RemoteControl : public Application {
protected:
    static void SetUpTestSuite()
    {
        // Made once for the suite and shared, so tests must not change it; one that needs another
        // loop copies the directory first. The real resources are copied whole, then s0 to s4 are
        // replaced by tones of 440, 550, 660, 770 and 880 Hz, eight seconds each.
        resources = new TemporaryDirectory;
        for (auto& entry : std::filesystem::directory_iterator(TILEBEAT_SOURCE_RESOURCES))
            std::filesystem::copy(entry.path(), resources->path() / entry.path().filename());
        // Long enough to be still playing when the test stops it.
        for (int loop = 0; loop < 5; ++loop)
            writeMp3(
                resources->path() / ("s" + std::to_string(loop) + ".mp3"), sine(440 + 110 * loop, 8 * 44100));
    }
    static void TearDownTestSuite()
    {
        delete resources;
        resources = nullptr;
    }

    // `bus` is constructed before this body runs, so its address is known here, and each
    // application started later inherits it.
    RemoteControl() { setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1); }
    ~RemoteControl() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    void startWithLoops() { start({ "--resources", resources->path().string() }); }

    std::string output() const { return contentOf(configuration.path() / "output.txt"); }
    static std::string playerctl(const std::string& arguments)
    {
        return runCommand("playerctl --player=tilebeat " + arguments).output;
    }
    // Waits for the log to show `count` plays in all.
    bool plays(std::size_t count) const
    {
        // The count must match exactly. With two plays in the log, `plays(1)` keeps polling for
        // the full 10 seconds and then fails, so it also catches a play too many. The line break
        // in the searched text keeps a number such as 10 from being counted as 1.
        return eventually(
            [&] {
                auto log = output();
                std::size_t found = 0;
                for (auto at = log.find("Players playing: 1\n"); at != std::string::npos;
                     at = log.find("Players playing: 1\n", at + 1))
                    ++found;
                return found == count;
            },
            std::chrono::seconds(10));
    }
    static bool reports(const std::string& status)
    {
        return eventually([&] { return playerctl("status") == status + "\n"; }, std::chrono::seconds(10));
    }
    // The loudest sample that reaches another client from tilebeat's first port in two seconds, as a
    // fraction of full scale. On a loaded machine a play may take a while to be heard.
    double recordedPeak() const
    {
        auto recording = configuration.path() / "recording.wav";
        auto outcome = runCommand("jack_rec -f " + recording.string() + " -d 2 tilebeat:out_1");
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        auto wave = contentOf(recording);
        // The samples begin 8 bytes after the start of the `data` mark: 4 for the mark itself and
        // 4 for the chunk's size. Without the mark the result is -1, which fails both the check
        // for sound and the check for silence.
        auto data = wave.find("data");
        if (data == std::string::npos)
            return -1;
        int peak = 0;
        for (auto at = data + 8; at + 1 < wave.size(); at += 2) {
            // Samples are 16 bits, low byte first. Each byte is made unsigned before they are
            // joined, or a low byte from 0x80 up could be sign-extended over the high one: the
            // bytes 0x80 0x01 mean 384 but would come out as -128.
            auto sample = static_cast<std::int16_t>(
                static_cast<unsigned char>(wave[at]) | static_cast<unsigned char>(wave[at + 1]) << 8);
            // Taking the absolute value as an `int` lets the lowest sample, -32768, become 32768,
            // which the division below turns into exactly 1.
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak / 32768.0;
    }
    static void transport(const std::string& command)
    {
        // `jack_transport` reads its commands from standard input, so the command is piped in, and
        // the end of the pipe ends the tool.
        auto outcome
            = runCommand("echo " + command + " | " + std::string(boundedJackTool) + "jack_transport");
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }

    // What the pads show with `litNote` lit: Stop's note, then one note a loop from 36 on, the lit
    // one on and every other off; with the bundled loops when no count is given.
    static std::vector<MidiTestClient::Bytes> litPads(
        std::uint8_t litNote, std::optional<std::size_t> loopCount = std::nullopt)
    {
        std::size_t loops = loopCount.value_or(0);
        for (auto& entry : std::filesystem::directory_iterator(resources->path()))
            loops += !loopCount && entry.path().extension() == ".mp3";
        std::vector<MidiTestClient::Bytes> messages;
        for (std::uint8_t note = 35; messages.size() < loops + 1; ++note)
            messages.push_back({ static_cast<std::uint8_t>(note == litNote ? 0x90 : 0x80), note,
                static_cast<std::uint8_t>(note == litNote ? 127 : 0) });
        return messages;
    }
    // Whether the last messages the pads were told (gathered in `told`) are `expected`.
    static bool padsShow(MidiTestClient& pads, std::vector<MidiTestClient::Bytes>& told,
        const std::vector<MidiTestClient::Bytes>& expected)
    {
        return eventually([&] {
            for (auto& bytes : pads.takeReceived())
                told.push_back(bytes);
            return told.size() >= expected.size()
                && std::equal(expected.begin(), expected.end(),
                    told.end() - static_cast<std::ptrdiff_t>(expected.size()));
        });
    }

    static inline TemporaryDirectory* resources = nullptr;
    DBusDaemon bus;
};

TEST_F(RemoteControl, TheJackTransportStartsTheRememberedLoopAndStopsIt)
{
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    // The ports and the media key service need not appear at the same moment, so each is awaited
    // before the test goes on.
    ASSERT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(playerctl("metadata xesam:title"), "s3.mp3\n");

    transport("play");
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_TRUE(reports("Playing"));
    EXPECT_GT(recordedPeak(), 0.1) << output();
    transport("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
    // Exactly zero: once the transport has stopped, not even a faint remainder may reach the port.
    EXPECT_EQ(recordedPeak(), 0.0);
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, TheServerGoingAwayInterruptsAndItsReturnPlaysTheLoopAgain)
{
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    transport("play");
    ASSERT_TRUE(plays(1)) << output();

    server.stop();
    // A server back at once could be seen back before it was seen gone: give the application the time
    // a real restart takes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server.start();
    // The test sends no command after the restart, so the second play is the application's own
    // doing.
    EXPECT_TRUE(plays(2)) << output();
    EXPECT_GT(recordedPeak(), 0.1) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, WithConnectNoneThePortsStayUnconnectedAlsoAfterTheServerReturns)
{
    auto connections
        = [] { return runCommand(std::string(boundedJackTool) + "jack_lsp -c tilebeat").output; };
    JackServer server;
    start({ "--resources", resources->path().string(), "--connect=none" });
    ASSERT_TRUE(portsListed()) << output();
    // A play started by the transport shows the client active, past the point where it would connect.
    transport("play");
    ASSERT_TRUE(plays(1)) << output();
    // With `-c`, `jack_lsp` lists a port's connections below its name. Four bare names and nothing
    // else therefore mean that no port is connected to anything.
    EXPECT_EQ(connections(), "tilebeat:out_1\ntilebeat:out_2\ntilebeat:midi_in\ntilebeat:midi_out\n");

    server.stop();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server.start();
    ASSERT_TRUE(plays(2)) << output();
    EXPECT_EQ(connections(), "tilebeat:out_1\ntilebeat:out_2\ntilebeat:midi_in\ntilebeat:midi_out\n");
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, WithConnectNoneThePipeWireStreamStaysUnlinked)
{
    PipeWireSession pipeWire;
    start({ "--resources", resources->path().string(), "--audio", "pipewire", "--connect=none" });
    ASSERT_TRUE(PipeWireSession::hasOutputPort("tilebeat:output_FL", std::chrono::seconds(10))) << output();
    EXPECT_FALSE(PipeWireSession::isLinked("tilebeat:output_FL"));
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, TheMediaKeysToggleAndStopPlayback)
{
    startWithLoops();
    ASSERT_TRUE(reports("Stopped")) << output();
    playerctl("play-pause");
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_TRUE(reports("Playing"));
    // Play while playing changes nothing; pause stops.
    playerctl("play");
    playerctl("pause");
    EXPECT_TRUE(reports("Stopped")) << output();
    playerctl("play");
    // Two plays in all also prove the earlier step: had the `play` sent while the loop sounded
    // started it again, the log would hold three.
    EXPECT_TRUE(plays(2)) << output();
    playerctl("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

// Stop forgets the loop at once: after a crash the next start lights no tile.
TEST_F(RemoteControl, StopReachesTheDefaultsFileBeforeACrash)
{
    startWithLoops();
    ASSERT_TRUE(reports("Stopped")) << output();
    playerctl("play");
    EXPECT_TRUE(plays(1)) << output();
    playerctl("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
    stop(SIGKILL);
    DefaultsFile defaults(defaultsFile());
    EXPECT_EQ(defaults.valueForKey("fileNameActive"), std::nullopt) << contentOf(defaultsFile());
    EXPECT_EQ(defaults.valueForKey("other"), DefaultsValue("kept"));
}

TEST_F(RemoteControl, TheDesktopReadsThePositionOfThePlay)
{
    start({ "--resources", resources->path().string(), "--audio", "null" });
    ASSERT_TRUE(reports("Stopped")) << output();
    auto position = [] {
        auto reply = runCommand("dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tilebeat "
                                "/org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                                "string:org.mpris.MediaPlayer2.Player string:Position")
                         .output;
        auto number = reply.find("int64 ");
        return number == std::string::npos ? -1 : std::stoll(reply.substr(number + 6));
    };
    EXPECT_EQ(position(), 0);
    playerctl("play");
    ASSERT_TRUE(plays(1)) << output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Half a second in, of the loop's eight, as the output has paced it.
    auto played = position();
    EXPECT_GT(played, 300'000);
    EXPECT_LT(played, 2'000'000);
    playerctl("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, TheMediaKeysMoveTheSlidersAndQuitAsTheWindowDoes)
{
    startWithLoops();
    ASSERT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(playerctl("metadata mpris:artUrl"), "file://" + (resources->path() / "i3.png").string() + "\n");
    // Eight seconds at the recorded tempo.
    EXPECT_EQ(playerctl("metadata mpris:length"), "8000000\n");
    playerctl("volume 0.25");
    EXPECT_EQ(playerctl("volume"), "0.250000\n");
    runCommand(
        "dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tilebeat /org/mpris/MediaPlayer2 "
        "org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Rate "
        "variant:double:1.25");
    EXPECT_NE(runCommand("dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tilebeat "
                         "/org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                         "string:org.mpris.MediaPlayer2.Player string:Rate")
                  .output.find("double 1.25"),
        std::string::npos);
    // The length is given in microseconds and follows the rate: 8000000 / 1.25 = 6400000.
    EXPECT_EQ(playerctl("metadata mpris:length"), "6400000\n");

    // `--print-reply` makes the tool wait for the answer, so status 0 means that the application
    // replied to the request before it went away.
    auto quit = runCommand("dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tilebeat "
                           "/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    EXPECT_EQ(waitForExit(), 0) << output();
    auto defaults = contentOf(defaultsFile());
    EXPECT_EQ(defaults.find("fileNameActive"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("<string>kept</string>"), std::string::npos) << defaults;
}

TEST_F(RemoteControl, WithMatchTemposTheDesktopIsToldTheLengthAtTheLoopsOwnRate)
{
    // Three loops of one bar at 120 BPM, and the remembered s3, of 2 s at 60 BPM, which then plays twice
    // as fast.
    TemporaryDirectory folder;
    for (auto* name : { "s0.wav", "s1.wav", "s2.wav", "s3 60bpm.wav" })
        writeSoundFile(folder.path() / name, sine(440, 2 * 44100), SoundFormat::Wav16);
    {
        DefaultsFile defaults(defaultsFile());
        defaults.setObject(true, "matchTempos");
        ASSERT_TRUE(defaults.synchronize());
    }
    start({ folder.path().string(), "--audio", "null" });
    ASSERT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(playerctl("metadata xesam:title"), "s3 60bpm.wav\n");
    EXPECT_TRUE(eventually([] { return playerctl("metadata mpris:length") == "1000000\n"; }))
        << playerctl("metadata mpris:length");
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, TheDesktopShowsTheTileDrawnForALoopOfTheUsersOwn)
{
    TemporaryDirectory folder;
    // Four files, s0 to s3, so that the remembered loop s3 exists in this folder too.
    for (int loop = 0; loop < 4; ++loop)
        writeSoundFile(
            folder.path() / ("s" + std::to_string(loop) + ".wav"), sine(440, 4410), SoundFormat::Wav16);
    auto cache = configuration.path() / "cache";
    // The child takes its copy of the environment when it is spawned, so the variable is needed
    // only around `start` and can be removed right after it.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    start({ folder.path().string(), "--audio", "null" });
    unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(reports("Stopped")) << output();
    // The remembered loop s3's tile, once it is painted: not the bundled loop 3's.
    auto tiles = "file://" + (cache / "tilebeat" / "tiles").string() + "/";
    auto artUrl = [] { return playerctl("metadata mpris:artUrl"); };
    // A search that may match only at position 0 is a test for the beginning of the string. Until
    // the tile is on disk the address can be missing or different, hence the polling.
    ASSERT_TRUE(eventually([&] { return artUrl().rfind(tiles, 0) == 0; }, std::chrono::seconds(10)))
        << artUrl();
    auto file = artUrl().substr(std::string("file://").size());
    // Removes the line break that `playerctl` prints after the address, which would otherwise be
    // part of the file name.
    file.pop_back();
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, TheDesktopIsToldWhenALoopEndsByItself)
{
    TemporaryDirectory shortLoops;
    for (auto& entry : std::filesystem::directory_iterator(resources->path()))
        std::filesystem::copy(entry.path(), shortLoops.path() / entry.path().filename());
    // Half a second of sound, so the loop ends by itself well within the time the listener below
    // runs.
    writeMp3(shortLoops.path() / "s3.mp3", sine(440, 44100 / 2));
    start({ "--resources", shortLoops.path().string(), "--audio", "null" });
    ASSERT_TRUE(reports("Stopped")) << output();

    // What a desktop's applet hears: the signals, not the answers to its questions.
    auto heard = configuration.path() / "heard.txt";
    // The parentheses and the `&` put the listener in the background, so this call returns at once
    // while the listener goes on writing to the file; `timeout` ends it after 4 seconds.
    auto listener = runCommand(
        "(timeout 4 playerctl --player=tilebeat --follow status > " + heard.string() + " 2>&1 &)");
    ASSERT_EQ(listener.status, 0);
    // The listener has to be connected before the loop starts, or it would miss the first
    // "Stopped" that the comparison below expects.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    playerctl("play");
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_TRUE(eventually(
        [&] { return contentOf(heard) == "Stopped\nPlaying\nStopped\n"; }, std::chrono::seconds(5)))
        << contentOf(heard);
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, SleepStopsTheLoopAndWakingPlaysItAgain)
{
    // Points the system bus at the test's private bus before the start, so the application and the
    // announcer in this process meet there and the machine's real system bus is not involved.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    int count = 1;
    char name[] = "tilebeat-tests";
    char* arguments[] = { name, nullptr };
    // The sleep announcements are sent from this process, and Qt's D-Bus classes expect an
    // application object. It keeps references to `count` and `arguments`, so both are declared
    // before it and outlive it.
    QCoreApplication application(count, arguments);
    startWithLoops();
    ASSERT_TRUE(reports("Stopped")) << output();
    playerctl("play");
    ASSERT_TRUE(plays(1)) << output();

    ASSERT_TRUE(announcePrepareForSleep(true));
    // The loop has stopped, though the trigger still shows it playing: Play plays it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    playerctl("play");
    EXPECT_TRUE(plays(2)) << output();
    ASSERT_TRUE(announcePrepareForSleep(false));
    // The third play is the one that waking brings, after the one before sleep and the one asked
    // for by hand during it.
    EXPECT_TRUE(plays(3)) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(RemoteControl, WithoutASessionBusTheApplicationRunsAndSaysSoOnce)
{
    // Replaces the address that the fixture's constructor set, before the application inherits it.
    // With no bus to ask, the JACK ports serve as the sign that the application is up.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tilebeat-bus", 1);
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    auto log = output();
    std::string line = "tilebeat: no D-Bus session bus, so the media keys do not reach tilebeat\n";
    auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // Searching again from just behind the first find must give nothing, which is how the test
    // proves that the line was printed once.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(RemoteControl, APadControllerPlaysTheLoopsLightsItsPadsAndDarkensThemAtQuit)
{
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    MidiTestClient pads;
    std::vector<MidiTestClient::Bytes> told;

    // A note-on for note 37, which is loop 1, with velocity 100.
    pads.send({ 0x90, 37, 100 });
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_TRUE(padsShow(pads, told, litPads(37)));
    EXPECT_GT(recordedPeak(), 0.1) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    // Checked after the process has exited, while the pads' client lives on: the messages that
    // darken the pads must have gone out before the application closed its own client.
    EXPECT_TRUE(padsShow(pads, told, litPads(0))) << output();
}

// A flood as a note repeat run wild makes it: the defaults file follows the plays, a bounded number
// of times, and ends holding the last one.
TEST_F(RemoteControl, AFloodOfNotesWritesTheDefaultsABoundedNumberOfTimesEndingWithTheLastLoop)
{
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    MidiTestClient pads;
    ASSERT_TRUE(plays(0));
    // Each write makes a temporary file of its own name beside the file (inotify would merge the renames
    // over it into one event).
    int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(inotify, defaultsFile().parent_path().c_str(), IN_CREATE), 0);
    auto start = std::chrono::steady_clock::now();
    constexpr std::size_t notes = 10000;
    constexpr std::size_t notesAPeriod = 100;
    // The second and third tiles in turn, then, alone in its period so that it is surely taken, the first.
    for (std::size_t sent = 0; sent < notes - 1;) {
        std::vector<MidiTestClient::Event> events;
        for (std::size_t note = sent; note < std::min(notes - 1, sent + notesAPeriod); ++note)
            events.push_back({ static_cast<std::uint32_t>(note - sent) * 8,
                { 0x90, static_cast<std::uint8_t>(MidiMap::firstTileNote + 1 + note % 2), 100 } });
        sent += pads.sendInOnePeriod(events).events;
    }
    pads.send({ 0x90, MidiMap::firstTileNote, 100 });
    EXPECT_TRUE(eventually(
        [&] { return DefaultsFile(defaultsFile()).valueForKey("fileNameActive") == DefaultsValue("s0"); }))
        << output();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(DefaultsFile(defaultsFile()).valueForKey("fileNameActive"), DefaultsValue("s0"));

    std::size_t writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(inotify, buffer, sizeof buffer)) > 0;) {
        for (auto* at = buffer; at < buffer + size;) {
            auto& event = *reinterpret_cast<const inotify_event*>(at);
            writes += event.len > 0 && std::string_view(event.name).starts_with("defaults.plist.");
            at += sizeof(inotify_event) + event.len;
        }
    }
    close(inotify);
    // At most one write each 50 ms, and the last one.
    EXPECT_LE(writes, static_cast<std::size_t>(elapsed.count() / 50 + 2)) << elapsed.count() << " ms";
    EXPECT_GT(writes, 0u);
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, ThePadsAndTheMediaKeysFollowTheTilesOfTheWatchedFolder)
{
    TemporaryDirectory folder;
    // Written beside the folder and moved in, as an editor saves.
    TemporaryDirectory elsewhere;
    auto writeLoop = [&](const std::string& name, double frequency) {
        writeSoundFile(elsewhere.path() / name, sine(frequency, 2 * 44100), SoundFormat::Wav16);
        std::filesystem::rename(elsewhere.path() / name, folder.path() / name);
    };
    for (int loop = 0; loop < 6; ++loop)
        writeLoop("s" + std::to_string(loop) + ".wav", 440 + 110 * loop);
    JackServer server;
    start({ folder.path().string() });
    ASSERT_TRUE(portsListed()) << output();
    MidiTestClient pads;
    std::vector<MidiTestClient::Bytes> told;
    auto title = [] { return playerctl("metadata xesam:title"); };

    pads.send({ 0x90, 40, 100 });
    ASSERT_TRUE(plays(1)) << output();
    EXPECT_TRUE(padsShow(pads, told, litPads(40, 6))) << output();
    EXPECT_TRUE(eventually([&] { return title() == "s4.wav\n"; })) << title();

    // Three loops go, the lit one among them: the pads go dark but for the three left, and the note of
    // a tile that is gone plays nothing.
    for (auto* name : { "s3.wav", "s4.wav", "s5.wav" })
        std::filesystem::remove(folder.path() / name);
    ASSERT_TRUE(padsShow(pads, told, litPads(0, 3))) << output();
    EXPECT_TRUE(eventually([&] { return title() != "s4.wav\n"; })) << title();
    pads.send({ 0x90, 40, 100 });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(plays(1)) << output();

    // The file behind a pad is written again: its pad plays what it holds now, once the pads are told
    // the tiles again (a note that comes while the output starts again is lost).
    pads.takeReceived();
    told.clear();
    writeLoop("s1.wav", 1000);
    ASSERT_TRUE(padsShow(pads, told, litPads(0, 3))) << output();
    // Its name is printed again as it is read again.
    EXPECT_TRUE(eventually([&] {
        auto log = output();
        return log.find("s1.wav\n") != log.rfind("s1.wav\n");
    })) << output();
    pads.send({ 0x90, 37, 100 });
    EXPECT_TRUE(plays(2)) << output();
    EXPECT_TRUE(eventually([&] { return title() == "s1.wav\n"; })) << title();
    EXPECT_TRUE(padsShow(pads, told, litPads(37, 3))) << output();

    // A loop that comes has its pad at once.
    writeLoop("s7.wav", 300);
    EXPECT_TRUE(padsShow(pads, told, litPads(37, 4))) << output();
    pads.send({ 0x90, 39, 100 });
    EXPECT_TRUE(plays(3)) << output();
    EXPECT_TRUE(eventually([&] { return title() == "s7.wav\n"; })) << title();
    EXPECT_GT(recordedPeak(), 0.1) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

// On the PipeWire output, with the pads on PipeWire's JACK layer: the test runs with its libjack.
using RemoteControlOnTheJackLayer = RemoteControl;

TEST_F(RemoteControlOnTheJackLayer, APadControllerPlaysTheLoopsOfThePipeWireOutputAndLightsItsPads)
{
    if (!runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs with PipeWire's libjack";
    PipeWireSession pipeWire;
    start({ "--resources", resources->path().string(), "--audio", "pipewire" });
    // Here the MIDI port belongs to a client of its own, `tilebeat-midi`, so its appearance is
    // awaited before the pads are connected.
    ASSERT_TRUE(eventually(
        [] { return runCommand("pw-link -i").output.find("tilebeat-midi:midi_in\n") != std::string::npos; },
        std::chrono::seconds(10)))
        << output();
    MidiTestClient pads(tilebeatOnPipeWire);
    std::vector<MidiTestClient::Bytes> told;

    // The links may not carry the first notes: each try plays the next tile.
    std::uint8_t note = MidiMap::firstTileNote;
    ASSERT_TRUE(sentUntilHeard(
        [&] {
            pads.connect();
            // The note is raised before it is sent, so the first try already plays the tile after
            // the first one. When the loop ends, `note` holds the last note sent, and that is the
            // pad expected to be lit below.
            pads.send({ 0x90, ++note, 100 });
        },
        [&] { return output().find("Players playing: 1\n") != std::string::npos; }))
        << output();
    EXPECT_TRUE(padsShow(pads, told, litPads(note)));
    auto heard = pipeWire.record(std::chrono::milliseconds(1000));
    float peak = 0;
    for (float sample : heard)
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.1f) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    EXPECT_TRUE(padsShow(pads, told, litPads(0))) << output();
}

} // namespace

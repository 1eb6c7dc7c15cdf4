// The real application on Qt's offscreen platform, with a private JACK server and defaults of its own.

#include "tests/dbus/SleepAnnouncer.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using namespace tilebeat;

namespace {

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
        std::ofstream(defaultsFile()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>fileNameActive</key><string>s3</string>
<key>other</key><string>kept</string>
</dict></plist>)";
    }
    ~Application() override
    {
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
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string binary = TILEBEAT_BINARY;
        std::vector<char*> arguments { binary.data() };
        for (auto& option : options)
            arguments.push_back(option.data());
        arguments.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, arguments.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Ends the application with `signalNumber` and returns its exit status; -1 when it did not exit by
    // itself within a few seconds.
    int stop(int signalNumber)
    {
        kill(m_pid, signalNumber);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_pid = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool portsListed()
    {
        return eventually(
            [] {
                return runCommand("jack_lsp").output.find("tilebeat:out_1\ntilebeat:out_2\n")
                    != std::string::npos;
            },
            std::chrono::seconds(10));
    }

    TemporaryDirectory configuration;

private:
    pid_t m_pid = 0;
};

TEST_F(Application, PublishesItsPortsAndEndsCleanlyOnATerminationSignal)
{
    JackServer server;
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

TEST(ApplicationCommandLine, AResourcesDirectoryThatDoesNotExistIsAOneLineError)
{
    auto outcome = runCommand(std::string(TILEBEAT_BINARY) + " --resources /nonexistent/tilebeat");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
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
    // output has said which it is.
    auto unreachable = runCommand("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 " + binary);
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
        auto data = wave.find("data");
        if (data == std::string::npos)
            return -1;
        int peak = 0;
        for (auto at = data + 8; at + 1 < wave.size(); at += 2) {
            auto sample = static_cast<std::int16_t>(
                static_cast<unsigned char>(wave[at]) | static_cast<unsigned char>(wave[at + 1]) << 8);
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak / 32768.0;
    }
    static void transport(const std::string& command)
    {
        auto outcome = runCommand("echo " + command + " | jack_transport");
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }

    static inline TemporaryDirectory* resources = nullptr;
    DBusDaemon bus;
};

TEST_F(RemoteControl, TheJackTransportStartsTheRememberedLoopAndStopsIt)
{
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    ASSERT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(playerctl("metadata xesam:title"), "s3.mp3\n");

    transport("play");
    EXPECT_TRUE(plays(1)) << output();
    EXPECT_TRUE(reports("Playing"));
    EXPECT_GT(recordedPeak(), 0.1) << output();
    transport("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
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
    EXPECT_TRUE(plays(2)) << output();
    EXPECT_GT(recordedPeak(), 0.1) << output();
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
    EXPECT_TRUE(plays(2)) << output();
    playerctl("stop");
    EXPECT_TRUE(reports("Stopped")) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
}

TEST_F(RemoteControl, SleepStopsTheLoopAndWakingPlaysItAgain)
{
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    int count = 1;
    char name[] = "tilebeat-tests";
    char* arguments[] = { name, nullptr };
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
    EXPECT_TRUE(plays(3)) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(RemoteControl, WithoutASessionBusTheApplicationRunsAndSaysSoOnce)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tilebeat-bus", 1);
    JackServer server;
    startWithLoops();
    ASSERT_TRUE(portsListed()) << output();
    EXPECT_EQ(stop(SIGTERM), 0) << output();
    auto log = output();
    std::string line = "tilebeat: no D-Bus session bus, so the media keys do not reach tilebeat\n";
    auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

} // namespace

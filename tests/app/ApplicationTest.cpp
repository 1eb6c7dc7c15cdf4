// The real application on Qt's offscreen platform, with a private JACK server and defaults of its own.

#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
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

    void start()
    {
        auto output = (configuration.path() / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string binary = TILEBEAT_BINARY;
        char* arguments[] = { binary.data(), nullptr };
        ASSERT_EQ(posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, arguments, environ), 0);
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

} // namespace

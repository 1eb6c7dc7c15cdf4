#include "bench/Figures.h"
#include "bench/Measure.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/Eventually.h"
#include "tests/support/XServer.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr int rounds = 5;
constexpr double measuredSeconds = 3;
// As long as a bundled loop, and longer than a round's play, so that the playhead crosses the tile at
// a loop's usual pace and keeps moving all through the round.
constexpr double loopSeconds = 4;

// User and system time of process `pid` so far.
double processCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command's name, in parentheses, may hold spaces: the fields are counted after it.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped)
        fields >> field;
    double userTicks = 0, systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks))
        throw std::runtime_error("tilebeat ended while it was measured");
    return (userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of a core that `pid` used over the next `seconds`.
double coreShare(pid_t pid, double seconds)
{
    double cpuBefore = processCpuSeconds(pid);
    double before = wallSeconds();
    sleepUntil(before + seconds);
    return (processCpuSeconds(pid) - cpuBefore) / (wallSeconds() - before);
}

void sendMediaKey(const std::string& bus, const std::string& method, const std::filesystem::path& log)
{
    auto run = runProgram({ "env", "DBUS_SESSION_BUS_ADDRESS=" + bus, "dbus-send", "--session",
                              "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat", "/org/mpris/MediaPlayer2",
                              "org.mpris.MediaPlayer2.Player." + method },
        log);
    if (run.exitStatus != 0)
        throw std::runtime_error("tilebeat took no " + method + " from D-Bus; see " + log.string());
}

} // namespace

std::vector<Finding> measurePlayhead(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto home = fixtures.scratch() / "playhead";
    auto folder = home / "loops";
    std::filesystem::create_directories(folder);
    writeSoundFile(folder / "s0.wav", sine(220, static_cast<std::size_t>(loopSeconds * 44100)), SoundFormat::Wav16);
    // Loop 0 is the one that was played last, so that the media keys' Play starts it.
    std::filesystem::create_directories(home / "config" / "tilebeat");
    std::ofstream(home / "config" / "tilebeat" / "defaults.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>fileNameActive</key><string>s0</string></dict></plist>)";

    XServer display(home / "xvfb.log");
    DBusDaemon bus;
    ChildProcess tilebeat(
        { TILEBEAT_BINARY, folder.string(), "--audio", "null", "--resources", TILEBEAT_SOURCE_RESOURCES },
        home / "tilebeat.log",
        { "DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_CACHE_HOME=" + (home / "cache").string() });
    auto window = display.mainWindow();
    // The window is named a moment before it is mapped.
    if (!window || !eventually([&] { return display.isViewable(*window); }, std::chrono::seconds(10))) {
        std::ifstream output(home / "tilebeat.log");
        throw std::runtime_error("tilebeat's window did not show; it said:\n"
            + std::string(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>()));
    }
    // The tile is drawn from the sound in the first moments: that is not what is measured.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Idle and playing in turns, so that each sees the same state of the machine.
    std::vector<double> idle, playing;
    for (int round = 0; round < rounds; ++round) {
        idle.push_back(coreShare(tilebeat.pid(), measuredSeconds));
        sendMediaKey(bus.address(), "Play", log);
        playing.push_back(coreShare(tilebeat.pid(), measuredSeconds));
        sendMediaKey(bus.address(), "Stop", log);
    }
    tilebeat.stop(SIGTERM);

    auto idleShare = median(idle);
    auto above = median(playing) - idleShare;
    return {
        { "22 playhead", "CPU while one loop plays at 1.0x, window visible, above idle",
            { above * 100, "% of a core" }, "the same window idle", Measurement { idleShare * 100, "% of a core" },
            above / 0.01, "at most 1% of a core above idle", above <= 0.01 },
    };
}

} // namespace tilebeat

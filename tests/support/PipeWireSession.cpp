/*
 * Runs PipeWire, WirePlumber and the PulseAudio server as child processes and uses command-line
 * tools to make, inspect and record a null sink. The constructor sets the environment first,
 * because the children and the tools inherit it, and then starts everything. The daemon comes
 * first, the two servers that connect to it next and the sink last. `m_pids` keeps the children in
 * starting order, which `stop` walks backwards.
 */
#include "tests/support/PipeWireSession.h"

#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tilebeat {

namespace {

// Returns as soon as the child is forked, which does not show that the program runs: callers wait
// for a sign of it, such as a socket or an answer.
pid_t launch(const char* program)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("cannot start ") + program);
    if (pid == 0) {
        // The session must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        execlp(program, program, static_cast<char*>(nullptr));
        // Reached only if the program could not be run. `_exit` leaves out the exit handlers and
        // buffered output that the child copied from the test.
        _exit(127);
    }
    return pid;
}

// WirePlumber's Bluetooth monitor asks logind for the user's seat, and where there is no logind (a
// container, a chroot) WirePlumber quits. The session needs no Bluetooth.
void turnLogindOff(const std::filesystem::path& configuration)
{
    auto folder = configuration / "wireplumber" / "bluetooth.lua.d";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "80-without-logind.lua") << "bluez_monitor.properties[\"with-logind\"] = false\n";
}

bool succeeds(const std::string& command)
{
    return runCommand(command + " >/dev/null").status == 0;
}

} // namespace

bool runsOnPipeWiresJackLayer()
{
    const char* path = std::getenv("LD_LIBRARY_PATH");
    // The variable may be unset, and a string must not be made from a null pointer.
    return path && std::string(path).find("pipewire-0.3/jack") != std::string::npos;
}

PipeWireSession::PipeWireSession()
{
    auto folder = m_folder.path();
    auto runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime folder has to be open to its owner alone, whatever the umask made of it.
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    turnLogindOff(folder / "config");
    setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
    start();
}

PipeWireSession::~PipeWireSession()
{
    // The servers end while their folder and bus still exist, as members are destroyed after this
    // body.
    stop();
    unsetenv("XDG_RUNTIME_DIR");
}

void PipeWireSession::start()
{
    startServers();
    makeSink();
}

void PipeWireSession::startServers()
{
    startDaemon();
    startSessionServers();
}

void PipeWireSession::startDaemon()
{
    m_pids[0] = launch("pipewire");
    // WirePlumber and the PulseAudio server connect to the daemon once its socket is there.
    auto socket = m_folder.path() / "runtime" / "pipewire-0";
    if (!eventually([&] { return std::filesystem::exists(socket); }))
        throw std::runtime_error("pipewire did not start");
}

void PipeWireSession::startSessionServers()
{
    m_pids[1] = launch("wireplumber");
    m_pids[2] = launch("pipewire-pulse");
    // On a loaded machine the PulseAudio server sometimes gives up at once: it is started again.
    auto answers = [&] {
        // With WNOHANG, `waitpid` gives 0 while the server runs and its PID once it has exited,
        // which also reaps it. So a second one is never started beside a running one.
        if (waitpid(m_pids[2], nullptr, WNOHANG) == m_pids[2])
            m_pids[2] = launch("pipewire-pulse");
        return succeeds("pactl info");
    };
    if (!eventually(answers, std::chrono::seconds(10)))
        throw std::runtime_error("pipewire-pulse did not start");
}

void PipeWireSession::makeSink()
{
    std::string sink = sinkName;
    // The module is loaded once, as loading it again would make another sink; only the choice of
    // the default is repeated until it succeeds.
    if (!succeeds("pactl load-module module-null-sink sink_name=" + sink)
        || !eventually([&] { return succeeds("pactl set-default-sink " + sink); }))
        throw std::runtime_error("cannot make the null sink");
}

void PipeWireSession::stop()
{
    // The servers that hang on the daemon go first.
    for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
        auto& pid = *it;
        // A PID of 0 marks a server that is not running. Passed to `kill`, it would signal the
        // test's whole process group.
        if (pid <= 0)
            continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Lets `stop` be called again, as the destructor does after a test has stopped the session
        // itself.
        pid = 0;
    }
}

bool PipeWireSession::hasOutputPort(const std::string& port, std::chrono::milliseconds timeout)
{
    // The line end in the search keeps `output_1` from matching `output_10`.
    return eventually(
        [&] { return runCommand("pw-link -o").output.find(port + "\n") != std::string::npos; }, timeout);
}

bool PipeWireSession::isLinked(const std::string& port, std::chrono::milliseconds timeout)
{
    // `pw-link -l` lists a port's links on indented lines below it, with `|->` for one that leads
    // to an input. The search finds the port only if such a line follows directly.
    return eventually(
        [&] { return runCommand("pw-link -l").output.find(port + "\n  |->") != std::string::npos; }, timeout);
}

std::vector<float> PipeWireSession::record(std::chrono::milliseconds duration) const
{
    auto file = m_folder.path() / "recording.raw";
    auto seconds = std::to_string(static_cast<double>(duration.count()) / 1000.0);
    // `parec` records until it is interrupted, so `timeout` ends it: 1500 ms become 1.500000
    // seconds. The duration includes the time `parec` takes to start, so fewer samples may come
    // back than it suggests.
    runCommand("timeout -s INT " + seconds
        + " parec --latency-msec=20 --raw --format=float32le --channels=1 --rate="
        + std::to_string(sampleRate) + " -d " + sinkName + ".monitor > " + file.string());
    std::ifstream input(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // The division drops an incomplete sample at the end: 4099 bytes give 1024 samples.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

} // namespace tilebeat

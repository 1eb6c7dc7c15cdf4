/*
 * Reads clocks and /proc for the benchmark's figures, and runs other programs under the same wall
 * clock. Times are plain seconds in a double, so callers can subtract them and pass sums back to
 * sleepUntil, which sleeps on the clock that wallSeconds reads.
 */
#include "bench/Measure.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// POSIX leaves declaring this to the program; the child inherits the environment through it.
extern char** environ;

namespace tilebeat {

namespace {

double secondsOn(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

} // namespace

double wallSeconds()
{
    // Monotonic, so setting the system's date does not disturb a measured interval.
    return secondsOn(CLOCK_MONOTONIC);
}

double processCpuSeconds()
{
    return secondsOn(CLOCK_PROCESS_CPUTIME_ID);
}


void sleepUntil(double seconds)
{
    timespec until {};
    until.tv_sec = static_cast<time_t>(seconds);
    // The fraction becomes nanoseconds: 12.25 gives 12 s and 250000000 ns.
    until.tv_nsec = static_cast<long>((seconds - static_cast<double>(until.tv_sec)) * 1e9);
    // The wake-up time is absolute, so a sleep interrupted by a signal resumes without drifting,
    // and a time already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
}

double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    // Stays 0 if the file cannot be read.
    double lastMinute = 0;
    file >> lastMinute;
    return lastMinute;
}

double residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
        // Skips the rest of the line, so that the next word read is again a key.
        status.ignore(4096, '\n');
    }
    throw std::runtime_error("no VmRSS in /proc/self/status");
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The list must end in a null pointer; the others point into `arguments`, which outlives the
    // call.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Runs after the open above, so both streams share one appending descriptor.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    ProgramRun run;
    double started = wallSeconds();
    pid_t child = 0;
    // Returns the error number itself rather than setting errno.
    int spawnError = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        throw std::runtime_error("cannot run " + arguments[0]);

    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this child alone, not a total over earlier ones.
    if (wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("lost " + arguments[0]);
    run.wallSeconds = wallSeconds() - started;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A program ended by a signal gives -1; a failing exit status is left for the caller to judge.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double median(std::vector<double> values)
{
    // Without this, the even branch would index before the start.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto middle = values.size() / 2;
    // For 1, 2, 3, 4 the middle is 2, giving (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace tilebeat

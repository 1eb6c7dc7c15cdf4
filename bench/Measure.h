#pragma once

// Clocks and memory readings of this process and of the programs it runs.

#include <filesystem>
#include <string>
#include <vector>

namespace tilebeat {

// Seconds on the monotonic clock.
double wallSeconds();
// CPU seconds spent by the calling thread alone.
double threadCpuSeconds();
// CPU seconds spent by the whole process, user and system.
double processCpuSeconds();
// Sleeps until `wallSeconds()` reaches `seconds`.
void sleepUntil(double seconds);
// The machine's load average over the last minute: how busy other programs keep its cores.
double loadAverage();
// The resident set of this process, in bytes.
double residentBytes();

struct ProgramRun {
    int exitStatus = -1;
    double wallSeconds = 0;
    // User and system time of the program (and of what it waited for).
    double cpuSeconds = 0;
};

// Runs `arguments` (the program first, looked up on PATH) and waits for it. Its standard output and
// error are appended to `log`, so that they never mix with the benchmark's table.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log);

double median(std::vector<double>);

} // namespace tilebeat

// Measures the audio graph library against its goals and prints a table of the figures, each beside
// its anchor; the same figures go to a JSON file.
//
//     tilebeat_bench [--json FILE]      (FILE is results.json beside the program unless given)

#include "bench/BankLoad.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/SoundServerRestarts.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <unistd.h>

using namespace tilebeat;

namespace {

int measureEverything(const std::filesystem::path& json)
{
    std::filesystem::create_directories(json.parent_path());
    auto log = json.parent_path() / "log.txt";
    std::filesystem::remove(log);

    // The loop engine logs every loop it loads and every play: that goes to the log, the table to the
    // terminal.
    std::FILE* table = fdopen(dup(STDOUT_FILENO), "w");
    std::FILE* logFile = std::freopen(log.c_str(), "a", stdout);
    if (!table || !logFile) {
        std::fprintf(stderr, "tilebeat_bench: cannot write %s\n", log.c_str());
        return 1;
    }

    Report report(loadAverage());
    Fixtures fixtures(TILEBEAT_SOURCE_RESOURCES);
    auto progress
        = [&](const char* figure) { std::fprintf(table, "measuring %s ...\n", figure), std::fflush(table); };
    progress("1, load");
    report.add(measureLoad(fixtures, log));
    progress("2, tap latency");
    report.add(measureTapLatency(fixtures));
    progress("3, render cost");
    report.add(measureRenderCost(fixtures, log));
    progress("4, rate changes");
    report.add(measureRateChanges(fixtures));
    progress("6 to 9, playing");
    report.add(measurePlaying(fixtures));
    progress("5, memory");
    report.add(measureBankMemory(fixtures, log));
    progress("6, sound-server restarts (a few minutes)");
    report.add(measureSoundServer(log));
    progress("7, tap latency on PipeWire");
    report.add(measurePipeWireTapLatency());
    progress("MIDI");
    report.add(measureMidi(fixtures));

    std::fprintf(table, "\n");
    report.printTable(table);
    report.writeJson(json);
    std::fprintf(table, "\nWritten to %s; what the library and the tools printed is in %s\n", json.c_str(),
        log.c_str());
    std::fclose(table);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::string_view(argv[1]) == bankLoadCommand)
            return runBankLoad(argv[2], argv[3]);
        if (argc == 4 && std::string_view(argv[1]) == soundServerCommand)
            return runSoundServerRestarts(argv[2], argv[3]);
        if (argc == 1)
            return measureEverything(
                std::filesystem::read_symlink("/proc/self/exe").parent_path() / "results.json");
        if (argc == 3 && std::string_view(argv[1]) == "--json")
            return measureEverything(argv[2]);
        std::fprintf(stderr, "usage: tilebeat_bench [--json FILE]\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tilebeat_bench: %s\n", error.what());
        return 1;
    }
}

// Measures the audio graph library against its goals and prints a table of the figures, each beside
// its anchor; the same figures go to a JSON file.
//
//     tilebeat_bench [--json FILE] [--figure N]
//
// FILE is results.json beside the program unless given; with --figure, only figure N (1 to 32) is taken,
// with the figures measured beside it.

#include "bench/BankLoad.h"
#include "bench/Figures.h"
#include "bench/FolderWindow.h"
#include "bench/Measure.h"
#include "bench/SoundServerRestarts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

using namespace tilebeat;

namespace {

// Both the end of the last entry's range in the table below and the highest number `--figure`
// takes, so a figure added after it needs this raised, or the option refuses its number.
constexpr int lastFigure = 32;

// Measures every figure, or only figure `only` (1 to 32) and those measured with it, when given.
int measureEverything(const std::filesystem::path& json, std::optional<int> only)
{
    std::filesystem::create_directories(json.parent_path());
    auto log = json.parent_path() / "log.txt";
    // stdout is reopened for appending below, so a log left by an earlier run would otherwise stay
    // in front of this one's. Removing a file that does not exist is no error.
    std::filesystem::remove(log);

    // The loop engine logs every loop it loads and every play: that goes to the log, the table to the
    // terminal.
    std::FILE* table = fdopen(dup(STDOUT_FILENO), "w");
    // The terminal's descriptor is duplicated above before this line: freopen closes what stdout
    // was, and the table would have nowhere left to go.
    std::FILE* logFile = std::freopen(log.c_str(), "a", stdout);
    if (!table || !logFile) {
        // Goes to stderr, since stdout may already be closed when freopen has failed.
        std::fprintf(stderr, "tilebeat_bench: cannot write %s\n", log.c_str());
        return 1;
    }

    // The load average is taken here, before a figure runs, so it does not include the work of the
    // measurements themselves.
    Report report(loadAverage());
    Fixtures fixtures(TILEBEAT_SOURCE_RESOURCES);
    // Flushed at once, because a measurement can take minutes and the line has to show before it
    // begins.
    auto progress
        = [&](const char* figure) { std::fprintf(table, "measuring %s ...\n", figure), std::fflush(table); };
    // Each entry measures the figures from its number on, up to the next entry's.
    struct Figure {
        int number;
        const char* name;
        // Called only for a chosen entry. The lambdas hold `fixtures` and `log` by reference, so
        // the table must not outlive this function's locals.
        std::function<std::vector<Finding>()> measure;
    };
    // Kept in ascending order of number: the end of an entry's range is worked out from the entry
    // after it.
    const Figure figures[] = {
        { 1, "1, load", [&] { return measureLoad(fixtures, log); } },
        { 2, "2, tap latency", [&] { return measureTapLatency(fixtures); } },
        { 3, "3, render cost", [&] { return measureRenderCost(fixtures, log); } },
        { 4, "4, rate changes", [&] { return measureRateChanges(fixtures); } },
        { 5, "5, memory", [&] { return measureBankMemory(fixtures, log); } },
        { 6, "6, escape to silence", [&] { return measureEscape(fixtures); } },
        { 7, "7, transport start", [&] { return measureTransportStart(fixtures); } },
        { 8, "8, conversion", [&] { return measureConversion(fixtures); } },
        { 9, "9, own loops", [&] { return measureFolderWindow(fixtures, log); } },
        { 10, "10, sound-server restarts (a few minutes)", [&] { return measureSoundServer(log); } },
        { 11, "11, tap latency on PipeWire", [&] { return measurePipeWireTapLatency(); } },
        { 12, "12 to 15, playing", [&] { return measurePlaying(fixtures); } },
        { 16, "16, MIDI", [&] { return measureMidi(fixtures, log); } },
        { 17, "17 to 21, stretched ahead", [&] { return measureOfflineStretch(fixtures, log); } },
        { 22, "22, playhead", [&] { return measurePlayhead(fixtures, log); } },
        { 23, "23, tempo moves", [&] { return measureTempoMoves(fixtures); } },
        { 24, "24 to 25, loop repeats", [&] { return measureLoopRepeats(fixtures); } },
        { 26, "26, quantised start", [&] { return measureQuantisedStart(fixtures); } },
        { 27, "27, MIDI clock", [] { return measureMidiClock(); } },
        { 28, "28, JACK timebase", [] { return measureJackTimebase(); } },
        { 29, "29, Link (about six minutes)", [] { return measureLink(); } },
        { 30, "30, tap on a waiting tile", [&] { return measureWaitingTap(fixtures); } },
        { 31, "31, tempo detection beside the loading",
            [&] { return measureTempoDetection(fixtures, log); } },
        { 32, "32, Link start (about four minutes)", [] { return measureLinkLaunch(); } },
    };
    for (std::size_t entry = 0; entry < std::size(figures); ++entry) {
        // With `--figure 14`, the entry at 12 ends at 16 - 1 = 15 and is run, while the one at 16
        // is passed over. The last entry has none after it and ends at `lastFigure`.
        auto last = entry + 1 < std::size(figures) ? figures[entry + 1].number - 1 : lastFigure;
        if (!only || (*only >= figures[entry].number && *only <= last)) {
            progress(figures[entry].name);
            // An exception from a measurement leaves through main's handler, before the table and
            // the JSON file below are written.
            report.add(figures[entry].measure());
        }
    }

    std::fprintf(table, "\n");
    report.printTable(table);
    std::fprintf(table, "\n");
    report.printMisses(table);
    report.writeJson(json);
    std::fprintf(table, "\nWritten to %s; what the library and the tools printed is in %s\n", json.c_str(),
        log.c_str());
    std::fclose(table);
    // Goals that were missed are printed but do not change the exit status.
    return 0;
}

int usageError()
{
    // Status 2 is for a wrong command line; a run that fails ends with 1.
    std::fprintf(stderr, "usage: tilebeat_bench [--json FILE] [--figure 1-%d]\n", lastFigure);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The four command words are tried before the options, each with its exact argument count;
    // with another count, control falls through to the option loop.
    try {
        if (argc == 4 && std::string_view(argv[1]) == bankLoadCommand)
            return runBankLoad(argv[2], argv[3]);
        if (argc == 6 && std::string_view(argv[1]) == folderWindowCommand)
            return runFolderWindow(argv[2], argv[3], argv[4], argv[5]);
        if (argc == 4 && std::string_view(argv[1]) == soundServerCommand)
            return runSoundServerRestarts(argv[2], argv[3]);
        if (argc == 3 && std::string_view(argv[1]) == midiOnPipeWireCommand)
            return runMidiOnPipeWire(Fixtures(TILEBEAT_SOURCE_RESOURCES), argv[2]);
        // The link names the running program, so the default place does not depend on the working
        // directory.
        auto json = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "results.json";
        std::optional<int> only;
        // Options come in pairs of name and value, hence the step of 2. A name with no value after
        // it is refused, and a repeated option replaces the earlier one.
        for (int next = 1; next < argc; next += 2) {
            std::string_view option = argv[next];
            if (next + 1 == argc || (option != "--json" && option != "--figure"))
                return usageError();
            // atoi gives 0 for text that is no number, which the range check then refuses along
            // with 0 and 33.
            if (option == "--json")
                json = argv[next + 1];
            else if (int figure = std::atoi(argv[next + 1]); figure >= 1 && figure <= lastFigure)
                only = figure;
            else
                return usageError();
        }
        return measureEverything(json, only);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tilebeat_bench: %s\n", error.what());
        return 1;
    }
}

#pragma once

// The figures of the benchmark, each measured side by side with its anchor.

#include "bench/Fixtures.h"
#include "bench/Report.h"

#include <filesystem>
#include <vector>

namespace tilebeat {

// Programs run as anchors write their output to `log`.
std::vector<Finding> measureLoad(const Fixtures&, const std::filesystem::path& log);
std::vector<Finding> measureTapLatency(const Fixtures&);
std::vector<Finding> measureRenderCost(const Fixtures&, const std::filesystem::path& log);
std::vector<Finding> measureRateChanges(const Fixtures&);
// Silent periods, callback times and overruns, tempo moves, first-hit level.
std::vector<Finding> measurePlaying(const Fixtures&);
std::vector<Finding> measureBankMemory(const Fixtures&, const std::filesystem::path& log);
std::vector<Finding> measureEscape(const Fixtures&);
// Starts a private JACK server of its own.
std::vector<Finding> measureTransportStart(const Fixtures&);
std::vector<Finding> measureConversion(const Fixtures&);
std::vector<Finding> measureFolderWindow(const Fixtures&, const std::filesystem::path& log);
// Restarts of a private PipeWire session under each output path.
std::vector<Finding> measureSoundServer(const std::filesystem::path& log);
std::vector<Finding> measurePipeWireTapLatency();
// A MIDI note to its loop's first frame on JACK and on PipeWire, and the callback under a flood of
// MIDI events.
std::vector<Finding> measureMidi(const Fixtures&, const std::filesystem::path& log);
// The PipeWire part runs as `midiOnPipeWireCommand RESULT`, with PipeWire's libjack.
constexpr auto midiOnPipeWireCommand = "midi-on-pipewire";
int runMidiOnPipeWire(const Fixtures&, const std::filesystem::path& result);
// The tilebeat program on a private X server and D-Bus, one loop played by its media keys.
std::vector<Finding> measurePlayhead(const Fixtures&, const std::filesystem::path& log);
// The process's CPU while the tempo moves and after one move, the memory left after a move and back, and
// taps right after a move.
std::vector<Finding> measureTempoMoves(const Fixtures&);
// When a tempo move is heard, from the request, against the plays' own taps.
std::vector<Finding> measureTempoMoveHeard(const Fixtures&);
// Quantised starts against the beat grid, on a private JACK server of its own.
std::vector<Finding> measureQuantisedStart(const Fixtures&);
// Transients against the command-line tool, a ready play's cost, readiness after a rest, copy memory,
// pitch and length against the tool.
std::vector<Finding> measureOfflineStretch(const Fixtures&, const std::filesystem::path& log);
// The drift of a loop that repeats, and the steps at its joins.
std::vector<Finding> measureLoopRepeats(const Fixtures&);
// The MIDI clock's tempo line over jittered clocks from a seeded sender.
std::vector<Finding> measureMidiClock();
// The JACK transport's sync source against jack_transport as the timebase master, on a private server.
std::vector<Finding> measureJackTimebase();
// Link against peers in network namespaces of its own (as root): phase, drift and tempo over a run,
// and the CPU Link takes.
std::vector<Finding> measureLink();
// The main thread's time for a tap that makes a tile wait for the beat grid's line, and for one that
// cancels the wait, in the main window.
std::vector<Finding> measureWaitingTap(const Fixtures&);
// The window on a folder of 300 loops with their tempi found beside the loading, against the same with
// the tempi cached.
std::vector<Finding> measureTempoDetection(const Fixtures&, const std::filesystem::path& log);
// Quantised starts through the engine on a private JACK server against a Link peer's bar line (as root).
std::vector<Finding> measureLinkLaunch();

} // namespace tilebeat

// MIDI on the JACK output, against a private dummy server and a pad controller of the benchmark's own:
// how far from its event's frame a note's loop starts, and how long tilebeat's callback takes under a
// flood of MIDI events. The same start on the PipeWire output, in a private PipeWire session, with the
// pad controller on PipeWire's JACK layer: in a process of its own, which loads that layer's libjack.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/Measure.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/jack/JackOutput.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/midi/MidiMap.h"
#include "platform/midi/MidiPorts.h"
#include "platform/outputs/AudioOutputs.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

namespace tilebeat {

namespace {

constexpr double sampleRate = 44100;
constexpr std::size_t repetitions = 5;
const MidiTestClient::Bytes noteOfTheLoop { 0x90, MidiMap::firstTileNote, 100 };

// The engine on an output, with the tap loop as tile 0 and the pads connected to its MIDI ports.
struct MidiRig {
    MidiRig(const Fixtures& fixtures, std::unique_ptr<OutputDriver> output, double rate,
        MidiTestClient::Ports ports)
    {
        MainQueue::install(&mainQueue);
        engine = std::make_unique<GraphEngine>(session, std::move(output));
        loop = startOneLoop(*engine, fixtures.tapLoop() / "s0.mp3");
        loop.timePitch->setRate(rate);
        midi.routing().update(MidiMap(1), { loop.player });
        midi.setAudioThreadStarts(&engine->audioThreadStarts());
        pads = std::make_unique<MidiTestClient>(ports);
        // The stretcher's heads are made once the tempo rests.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~MidiRig()
    {
        midi.setAudioThreadStarts(nullptr);
        pads.reset();
        engine.reset();
        MainQueue::install(nullptr);
    }

    void quiet()
    {
        loop.player->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mainQueue.runPendingTasks();
    }

    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    LoopNodes loop;
    MidiPorts& midi = MidiPorts::shared();
    std::unique_ptr<MidiTestClient> pads;
};

std::unique_ptr<OutputDriver> opened(ErrorOr<std::unique_ptr<OutputDriver>> output)
{
    if (output.isError())
        throw std::runtime_error(output.error().message);
    return std::move(output.value());
}

// The JACK rig, on a private server of its own.
struct JackMidiRig {
    JackMidiRig(const Fixtures& fixtures, unsigned periodFrames, double rate)
        : server(periodFrames)
        , rig(fixtures, opened(JackOutput::open()), rate, {})
    {
    }

    JackServer server;
    MidiRig rig;
};

// The level at which the tap loop's first hit counts as arrived.
float tapHitThreshold(const Fixtures& fixtures, unsigned rate)
{
    auto decoded = decodeMp3((fixtures.tapLoop() / "s0.mp3").string(), rate);
    if (decoded.isError())
        throw std::runtime_error(decoded.error().message);
    return hitThreshold(decoded.value());
}

// A note at `offset` in a period, meant to start its loop `delay` frames after its event: the frames from
// there to the loop's first hit in the recording.
double framesToHit(MidiRig& rig, float threshold, std::uint32_t offset, std::uint64_t delay)
{
    rig.quiet();
    rig.pads->startRecording();
    auto sent = rig.pads->sendInOnePeriod({ { offset, noteOfTheLoop } });
    auto at = sent.periodStart + delay + offset - rig.pads->recordingStart();
    eventually([&] { return rig.pads->recording().size() > at + 8192; });
    return static_cast<double>(firstHit(rig.pads->recording(), threshold)) - static_cast<double>(at);
}

// Five notes spread over the period, never on its first frame, each after a note on the period's first
// frame: how much later than in that start the loop's first hit comes. A play at another rate than 1.0
// reads the loop stretched ahead at its rate, whose first hit lies a few frames from the loop's own, so the
// start on the first frame, through the same engine at the same rate, tells where the hit lies in what
// the play reads.
struct Starts {
    double medianError = 0;
    double medianReference = 0;
};

Starts measureStarts(MidiRig& rig, float threshold, unsigned periodFrames, std::uint64_t delay)
{
    std::vector<double> errors;
    std::vector<double> references;
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        auto reference = framesToHit(rig, threshold, 0, delay);
        auto offset = static_cast<std::uint32_t>((repetition * 2 + 1) * periodFrames / (2 * repetitions));
        errors.push_back(std::abs(framesToHit(rig, threshold, offset, delay) - reference));
        references.push_back(reference);
    }
    return { median(errors), median(references) };
}

Finding startFinding(
    const std::string& output, unsigned periodFrames, double rate, const Starts& starts, const char* goal)
{
    auto label = "MIDI note to first frame" + output + ", period " + std::to_string(periodFrames) + ", "
        + rateText(rate) + ", median of 5";
    return { "16 MIDI start", label, { starts.medianError, "frames" },
        "a note on the period's first frame: frames to the hit",
        Measurement { starts.medianReference, "frames" }, std::nullopt, goal, starts.medianError == 0 };
}

std::vector<Finding> measureNoteToFirstFrame(const Fixtures& fixtures)
{
    auto threshold = tapHitThreshold(fixtures, static_cast<unsigned>(sampleRate));
    std::vector<Finding> findings;
    for (unsigned periodFrames : { 64u, 256u, 1024u }) {
        for (double rate : { 1.0, 1.5 }) {
            JackMidiRig jack(fixtures, periodFrames, rate);
            findings.push_back(startFinding("", periodFrames, rate,
                measureStarts(jack.rig, threshold, periodFrames, 0), "0 frames after the event's frame"));
        }
    }
    return findings;
}

constexpr unsigned pipeWirePeriods[] = { 256, 1024 };
constexpr double pipeWireRates[] = { 1.0, 1.5 };

std::vector<Finding> measureNoteToFirstFrameOnPipeWire(const std::filesystem::path& log)
{
    auto result = log.parent_path() / "midi-on-pipewire.result";
    std::filesystem::remove(result);
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto run = runProgram({ "env", "LD_LIBRARY_PATH=" TILEBEAT_PIPEWIRE_JACK_LIBRARIES, self,
                              midiOnPipeWireCommand, result.string() },
        log);
    std::ifstream file(result);
    std::vector<Finding> findings;
    for (auto periodFrames : pipeWirePeriods) {
        for (auto rate : pipeWireRates) {
            Starts starts;
            if (run.exitStatus != 0 || !(file >> starts.medianError >> starts.medianReference))
                throw std::runtime_error("the MIDI starts on PipeWire failed; see " + log.string());
            findings.push_back(startFinding(" on PipeWire (a period later)", periodFrames, rate, starts,
                "0 frames after the event's frame and one period"));
        }
    }
    return findings;
}

// Tilebeat's callbacks in two seconds with 1000 note-ons a period, against the same with none: the
// typical one and the longest. The note-ons start the loop over and over. What is timed includes the
// server's hand-overs between the clients, which the anchor shows.
std::vector<Finding> measureFloodedCallbacks(const Fixtures& fixtures)
{
    constexpr unsigned periodFrames = 256;
    constexpr double period = periodFrames / sampleRate;
    std::vector<MidiTestClient::Event> flood;
    for (std::uint32_t event = 0; event < 1000; ++event)
        flood.push_back({ event * periodFrames / 1000, noteOfTheLoop });

    struct Callbacks {
        std::vector<double> typical;
        std::vector<double> longest;
    };
    Callbacks flooded;
    Callbacks calm;
    JackMidiRig jack(fixtures, periodFrames, 1.0);
    auto& rig = jack.rig;
    auto timeCallbacks = [&](Callbacks& callbacks) {
        rig.pads->startRecording();
        eventually([&] { return rig.pads->recording().size() > 2 * 44100; }, std::chrono::seconds(10));
        rig.mainQueue.runPendingTasks();
        auto seconds = rig.pads->callbackSeconds();
        callbacks.typical.push_back(median(seconds));
        callbacks.longest.push_back(*std::max_element(seconds.begin(), seconds.end()));
    };
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        timeCallbacks(calm);
        rig.pads->repeatEveryPeriod(flood);
        timeCallbacks(flooded);
        rig.pads->stopRepeating();
    }
    auto label = std::string("period 256, 1000 note-ons a period, 2 s, median of 5: ");
    auto milliseconds = [](const std::vector<double>& seconds) { return median(seconds) * 1000; };
    return { { "16 MIDI callback", label + "median callback", { milliseconds(flooded.typical), "ms" },
                 "no MIDI", Measurement { milliseconds(calm.typical), "ms" },
                 median(flooded.typical) / period, "under 25% of the period",
                 median(flooded.typical) < 0.25 * period },
        { "16 MIDI callback", label + "longest callback", { milliseconds(flooded.longest), "ms" }, "no MIDI",
            Measurement { milliseconds(calm.longest), "ms" }, median(flooded.longest) / period, "",
            std::nullopt } };
}

} // namespace

std::vector<Finding> measureMidi(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto findings = measureNoteToFirstFrame(fixtures);
    auto onPipeWire = measureNoteToFirstFrameOnPipeWire(log);
    auto callbacks = measureFloodedCallbacks(fixtures);
    findings.insert(findings.end(), onPipeWire.begin(), onPipeWire.end());
    findings.insert(findings.end(), callbacks.begin(), callbacks.end());
    return findings;
}

int runMidiOnPipeWire(const Fixtures& fixtures, const std::filesystem::path& result)
{
    PipeWireSession pipeWire;
    unsetenv("JACK_DEFAULT_SERVER");
    auto threshold = tapHitThreshold(fixtures, PipeWireSession::sampleRate);
    std::ofstream file(result);
    for (auto periodFrames : pipeWirePeriods) {
        // Every node runs at this period, the pads' and the recorder's too.
        runCommand("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(periodFrames));
        for (auto rate : pipeWireRates) {
            MidiRig rig(
                fixtures, opened(openAudioOutput(AudioOutputChoice::PipeWire)), rate, tilebeatOnPipeWire);
            // tilebeat's ports may still be coming, and PipeWire may not carry a new client's links for a
            // moment.
            if (!sentUntilHeard(
                    [&] {
                        rig.pads->connect();
                        rig.pads->send(noteOfTheLoop);
                    },
                    [&] { return rig.loop.player->isPlaying(); }))
                throw std::runtime_error("the pads' notes do not reach tilebeat");
            auto starts = measureStarts(rig, threshold, periodFrames, periodFrames);
            file << starts.medianError << ' ' << starts.medianReference << '\n';
        }
    }
    return file ? 0 : 1;
}

} // namespace tilebeat

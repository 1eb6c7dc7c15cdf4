// MIDI on the JACK output, against a private dummy server and a pad controller of the benchmark's own:
// how far from its event's frame a note's loop starts, and how long tilebeat's callback takes under a
// flood of MIDI events.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/Measure.h"
#include "midi/MidiMap.h"
#include "platform/audio/GraphEngine.h"
#include "platform/audio/JackOutput.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/jack/JackMidi.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tilebeat {

namespace {

constexpr double sampleRate = 44100;
constexpr std::size_t repetitions = 5;
const MidiTestClient::Bytes noteOfTheLoop { 0x90, MidiMap::firstTileNote, 100 };

// The engine on the JACK output of a private server, with the tap loop as tile 0 and the pads connected.
struct MidiRig {
    MidiRig(const Fixtures& fixtures, unsigned periodFrames, double rate)
        : server(periodFrames)
    {
        MainQueue::install(&mainQueue);
        auto output = JackOutput::open();
        if (output.isError())
            throw std::runtime_error(output.error().message);
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        loop = startOneLoop(*engine, fixtures.tapLoop() / "s0.mp3");
        loop.timePitch->setRate(rate);
        midi.routing().update(MidiMap(1), { loop.player });
        midi.setAudioThreadStarts(&engine->audioThreadStarts());
        pads = std::make_unique<MidiTestClient>();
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

    JackServer server;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    LoopNodes loop;
    MidiPorts& midi = MidiPorts::the();
    std::unique_ptr<MidiTestClient> pads;
};

// Frames from the event's frame to the loop's first hit in the recording, minus where the hit lies in
// the loop: a stretched play opens on the loop's own first frames.
std::vector<Finding> measureNoteToFirstFrame(const Fixtures& fixtures)
{
    auto decoded = decodeMp3((fixtures.tapLoop() / "s0.mp3").string(), static_cast<unsigned>(sampleRate));
    if (decoded.isError())
        throw std::runtime_error(decoded.error().message);
    auto threshold = hitThreshold(decoded.value());
    auto hitInLoop = static_cast<double>(firstHit(decoded.value().left, threshold));

    std::vector<Finding> findings;
    for (unsigned periodFrames : { 64u, 256u, 1024u }) {
        for (double rate : { 1.0, 1.5 }) {
            MidiRig rig(fixtures, periodFrames, rate);
            std::vector<double> errors;
            std::vector<double> quantised;
            for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
                rig.quiet();
                rig.pads->startRecording();
                // Offsets spread over the period, never its first frame.
                auto offset
                    = static_cast<std::uint32_t>((repetition * 2 + 1) * periodFrames / (2 * repetitions));
                auto sent = rig.pads->sendInOnePeriod({ { offset, noteOfTheLoop } });
                auto at = sent.periodStart + offset - rig.pads->recordingStart();
                eventually([&] { return rig.pads->recording().size() > at + 8192; });
                auto hit = static_cast<double>(firstHit(rig.pads->recording(), threshold));
                errors.push_back(std::abs(hit - static_cast<double>(at) - hitInLoop));
                quantised.push_back(offset);
            }
            auto label = "MIDI note to first frame, period " + std::to_string(periodFrames) + ", "
                + rateText(rate) + ", median of 5";
            findings.push_back({ "16 MIDI start", label, { median(errors), "frames" },
                "a start at the period's start", Measurement { median(quantised), "frames" }, std::nullopt,
                "0 frames after the event's frame", median(errors) == 0 });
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
    MidiRig rig(fixtures, periodFrames, 1.0);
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

std::vector<Finding> measureMidi(const Fixtures& fixtures)
{
    auto findings = measureNoteToFirstFrame(fixtures);
    auto callbacks = measureFloodedCallbacks(fixtures);
    findings.insert(findings.end(), callbacks.begin(), callbacks.end());
    return findings;
}

} // namespace tilebeat

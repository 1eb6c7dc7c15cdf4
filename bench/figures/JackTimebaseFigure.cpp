// The JACK transport's bar lines as the sync source gives them to tilebeat, against the timebase
// master's own: on a private dummy server, `jack_transport` as the master, tilebeat's JACK output
// reading the source in each cycle as the engine reads its beat source, and a recording client reading
// the master's bars and beats in the same cycles. A bar line falls in the cycle at whose end the beat
// has passed a whole bar, at the cycle's first frame plus the beats left to it at the cycle's tempo.
// The anchor is the bar line predicted from the first one and the master's tempo.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "platform/jack/JackOutput.h"
#include "platform/jack/JackTransportSync.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/GridReader.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/TransportMaster.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr std::array<unsigned, 2> periods { 256, 1024 };
constexpr int runs = 5;
// A bar a second: the master's whole ticks per period lose it a few frames in each bar.
constexpr double tempo = 240;
constexpr double beatsPerBar = 4;
constexpr double ticksPerBeat = 1920;
constexpr auto recorded = std::chrono::milliseconds(6500);

struct Beat {
    jack_nframes_t frame = 0;
    double beat = 0;
    double beatsPerFrame = 0;
};

// The frames of the bar lines that fall inside the cycles.
std::vector<double> barLines(const std::vector<Beat>& cycles)
{
    std::vector<double> lines;
    for (std::size_t index = 1; index < cycles.size(); ++index) {
        const auto& before = cycles[index - 1];
        double bar = std::floor(cycles[index].beat / beatsPerBar);
        if (bar > std::floor(before.beat / beatsPerBar))
            lines.push_back(before.frame + (bar * beatsPerBar - before.beat) / before.beatsPerFrame);
    }
    return lines;
}

struct WorstOffsets {
    double source = 0;
    double predicted = 0;
};

// In ticks, over the bar lines of one run: the source's against the master's, and the master's first
// plus whole bars at its tempo against the master's.
WorstOffsets measureRun(unsigned periodFrames)
{
    JackServer server(periodFrames);
    PolledMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    WorstOffsets worst;
    {
        JackTransportSync source(JackTransportSync::Options {});
        auto output = JackOutput::open();
        if (output.isError())
            throw std::runtime_error(output.error().message);
        auto sampleRate = output.value()->sampleRate();
        GridReader grid(source, sampleRate);
        if (output.value()->start(grid, periodFrames))
            throw std::runtime_error("the JACK output does not start");
        TransportMaster master(tempo);
        master.send("play");
        if (!eventually([&] { return source.status().following; }))
            throw std::runtime_error("the source does not follow jack_transport");
        RecordingClient recorder(10);
        std::this_thread::sleep_for(recorded);
        recorder.stop();
        master.quit();
        output.value()->stop();

        std::vector<Beat> masters;
        std::vector<Beat> sources;
        for (const auto& [heard, read] : sameCycles(recorder.cycles(), grid.cycles())) {
            const auto& position = heard.transport;
            if (heard.state != JackTransportRolling || (position.valid & JackPositionBBT) == 0
                || !read.position)
                throw std::runtime_error("a rolling cycle without bars and beats");
            double beat
                = (position.bar - 1) * beatsPerBar + (position.beat - 1) + position.tick / ticksPerBeat;
            masters.push_back({ position.frame, beat, position.beats_per_minute / 60 / sampleRate });
            sources.push_back({ position.frame, read.position->beat, read.position->beatsPerFrame });
        }
        auto masterLines = barLines(masters);
        auto sourceLines = barLines(sources);
        if (masterLines.size() < 3 || sourceLines.size() != masterLines.size())
            throw std::runtime_error("the bar lines do not pair up");
        double ticksPerFrame = tempo / 60 / sampleRate * ticksPerBeat;
        double framesPerBar = beatsPerBar * 60 / tempo * sampleRate;
        for (std::size_t line = 0; line < masterLines.size(); ++line) {
            double predicted = masterLines.front() + static_cast<double>(line) * framesPerBar;
            worst.source
                = std::max(worst.source, std::abs(sourceLines[line] - masterLines[line]) * ticksPerFrame);
            worst.predicted
                = std::max(worst.predicted, std::abs(predicted - masterLines[line]) * ticksPerFrame);
        }
        JackClient::shared().close();
    }
    MainQueue::install(nullptr);
    return worst;
}

} // namespace

std::vector<Finding> measureJackTimebase()
{
    std::vector<Finding> findings;
    for (auto periodFrames : periods) {
        std::vector<double> source;
        std::vector<double> predicted;
        for (int run = 0; run < runs; ++run) {
            auto worst = measureRun(periodFrames);
            source.push_back(worst.source);
            predicted.push_back(worst.predicted);
        }
        double measured = median(source);
        findings.push_back({ "28 JACK timebase",
            "period " + std::to_string(periodFrames)
                + ", jack_transport at 240 BPM, the worst of 6 bar lines, median of " + std::to_string(runs)
                + " runs",
            { measured, "ticks" }, "predicted from the tempo", Measurement { median(predicted), "ticks" },
            std::nullopt, "within one tick of the master's", measured <= 1 });
    }
    return findings;
}

} // namespace tilebeat

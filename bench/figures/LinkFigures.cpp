// Link against a peer in a network namespace of the benchmark's own, joined to tilebeat's by a veth
// pair (as root; skipped otherwise): the beat of `LinkSync` for cycles paced as a sound card paces
// them, against the peer's beat at the host time each cycle's first frame leaves the speaker, and the
// two tempi, once a second through a run; beside it, a second peer in tilebeat's own namespace against
// the first, which is Link's own agreement. Then the process's CPU with Link on and nothing playing.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/RealTimeThread.h"
#include "platform/core/MainQueue.h"
#include "platform/link/LinkSync.h"
#include "tests/fakes/FakeMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/LinkNetwork.h"
#include "tests/support/LinkTestPeer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace tilebeat {

namespace {

constexpr int runs = 5;
// Shortened from ten minutes, so that the whole benchmark stays a matter of minutes.
constexpr int runSeconds = 60;
constexpr double tempo = 123.4;
constexpr unsigned sampleRate = 48000;
constexpr std::size_t cycleFrames = 256;
constexpr std::uint32_t latencyFrames = 480;
constexpr int cpuRounds = 5;
constexpr double cpuRoundSeconds = 2;

struct RunFigures {
    double worstOffsetMs = 0;
    double driftMs = 0;
    double worstTempoBpm = 0;
    double anchorWorstOffsetMs = 0;
    double anchorWorstTempoBpm = 0;
};

double beatsToMs(double beats)
{
    return beats / (tempo / 60) * 1000;
}

// One run: an output thread renders cycles into `sync` on a sound card's schedule, noting one cycle a
// second; the main thread compares each noted cycle with the peers as it comes.
RunFigures oneRun(LinkNetwork& network)
{
    LinkSync sync(120, 4);
    LinkTestPeer peer(network, 120);
    LinkTestPeer anchor(network, 120, LinkNetwork::Side::Ours);
    if (!eventually([&] { return sync.status().peers == 2; }))
        throw std::runtime_error("the Link peers did not find each other");
    peer.setTempo(tempo);
    eventually([&] { return std::abs(sync.status().tempo.value_or(0) - tempo) < 0.001; });

    struct Noted {
        std::int64_t leavesTheSpeakerAt;
        double beat;
    };
    std::vector<Noted> noted(runSeconds + 1);
    std::atomic<int> notedCount = 0;
    std::thread output([&] {
        RealTimeThread realTime;
        auto period = static_cast<double>(cycleFrames) / sampleRate;
        auto cyclesPerNote = static_cast<std::uint64_t>(sampleRate / cycleFrames);
        auto start = wallSeconds();
        for (std::uint64_t cycle = 0; notedCount.load() <= runSeconds; ++cycle) {
            sleepUntil(start + static_cast<double>(cycle) * period);
            auto renderedAt = LinkSync::hostMicros();
            auto position = sync.position({ .firstFrame = cycle * cycleFrames,
                .frames = cycleFrames,
                .sampleRate = sampleRate,
                .latencyFrames = latencyFrames });
            // The first seconds train the fit of host times to frames.
            if (cycle < 2 * cyclesPerNote || cycle % cyclesPerNote != 0 || !position)
                continue;
            auto index = notedCount.load();
            noted[static_cast<std::size_t>(index)]
                = { renderedAt + latencyFrames * 1'000'000 / sampleRate, position->beat };
            notedCount.store(index + 1);
        }
    });

    RunFigures figures;
    std::vector<double> offsets;
    for (int seen = 0; seen <= runSeconds;) {
        if (notedCount.load() <= seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        auto cycle = noted[static_cast<std::size_t>(seen++)];
        auto peersBeat = peer.beatAt(cycle.leavesTheSpeakerAt);
        offsets.push_back(beatsToMs(cycle.beat - peersBeat));
        figures.anchorWorstOffsetMs = std::max(figures.anchorWorstOffsetMs,
            std::abs(beatsToMs(anchor.beatAt(cycle.leavesTheSpeakerAt) - peersBeat)));
        auto peersTempo = peer.status().tempo;
        figures.worstTempoBpm
            = std::max(figures.worstTempoBpm, std::abs(sync.status().tempo.value_or(0) - peersTempo));
        figures.anchorWorstTempoBpm
            = std::max(figures.anchorWorstTempoBpm, std::abs(anchor.status().tempo - peersTempo));
    }
    output.join();
    for (auto offset : offsets)
        figures.worstOffsetMs = std::max(figures.worstOffsetMs, std::abs(offset));
    figures.driftMs = std::abs(offsets.back() - offsets.front());
    return figures;
}

// The share of a core the process takes while it waits, in percent.
double idleCpuPercent()
{
    auto before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(cpuRoundSeconds));
    return (processCpuSeconds() - before) / cpuRoundSeconds * 100;
}

} // namespace

std::vector<Finding> measureLink()
{
    if (!LinkNetwork::canBeMade())
        return { { "29 Link", "skipped: the peers run in network namespaces, which only root may make", {},
            "", std::nullopt, std::nullopt, "", std::nullopt } };
    FakeMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    LinkNetwork network;
    if (!network.isMade())
        throw std::runtime_error("cannot make the network namespaces for Link");
    network.enterOurSide();

    std::vector<double> worst, drift, tempi, anchorWorst, anchorTempi;
    for (int run = 0; run < runs; ++run) {
        auto figures = oneRun(network);
        worst.push_back(figures.worstOffsetMs);
        drift.push_back(figures.driftMs);
        tempi.push_back(figures.worstTempoBpm);
        anchorWorst.push_back(figures.anchorWorstOffsetMs);
        anchorTempi.push_back(figures.anchorWorstTempoBpm);
    }

    std::vector<double> linkOff, linkOn;
    {
        LinkTestPeer peer(network, tempo);
        for (int round = 0; round < cpuRounds; ++round) {
            linkOff.push_back(idleCpuPercent());
            LinkSync sync(tempo, 4);
            eventually([&] { return sync.status().following; });
            linkOn.push_back(idleCpuPercent());
        }
    }
    MainQueue::install(nullptr);

    auto runLabel = std::to_string(runSeconds) + " s runs (shortened from 10 min) at "
        + std::to_string(tempo).substr(0, 5) + " BPM, 256-frame cycles at 48 kHz, 10 ms latency; median of "
        + std::to_string(runs) + " runs";
    auto cpuAbove = median(linkOn) - median(linkOff);
    return {
        { "29 Link phase", "worst offset from the peer's beat, " + runLabel, { median(worst), "ms" },
            "a second peer against the first", Measurement { median(anchorWorst), "ms" }, std::nullopt,
            "<= 1 ms", median(worst) <= 1 },
        { "29 Link drift", "last offset less the first, " + runLabel, { median(drift), "ms" }, "",
            std::nullopt, std::nullopt, "<= 1 ms", median(drift) <= 1 },
        { "29 Link tempo", "worst tempo difference from the peer's, " + runLabel, { median(tempi), "BPM" },
            "a second peer against the first", Measurement { median(anchorTempi), "BPM" }, std::nullopt,
            "<= 0.01 BPM", median(tempi) <= 0.01 },
        { "29 Link CPU",
            "a peer in the session, nothing playing, " + std::to_string(cpuRounds) + " rounds of 2 s",
            { median(linkOn), "% of a core" }, "Link off", Measurement { median(linkOff), "% of a core" },
            std::nullopt, "<= 0.5% of a core above Link off", cpuAbove <= 0.5 },
    };
}

} // namespace tilebeat

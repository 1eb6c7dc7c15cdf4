// Quantised starts through the engine against a Link peer's bar line, as root (skipped otherwise): the
// peer in a network namespace of the benchmark's own, joined to tilebeat's by a veth pair; the engine on
// a private dummy JACK server at 64, 256 or 1024 frames with `LinkSync` as its beat source, a launch
// grid on every bar, and loops started one after another, each on the next bar line. A recording client
// tells when each start's first frame leaves the speaker on Link's clock (the server's cycle times and
// the playback latency JACK gives the output); the figure is the peer's beat then, against its nearest
// bar line. The anchor is a second peer in tilebeat's own namespace, its beat at the same host times
// against the first's: Link's own agreement.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "tests/link/LinkLaunch.h"
#include "tests/support/Eventually.h"
#include "tests/support/LinkNetwork.h"
#include "tests/support/LinkTestPeer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace tilebeat {

namespace {

constexpr std::array<unsigned, 3> periods { 64, 256, 1024 };
constexpr int repetitions = 5;
constexpr int startsPerRepetition = 8;
constexpr int startsPerRecording = 2;
constexpr double tempo = 171.3;

double beatsToMs(double beats)
{
    return beats / (tempo / 60) * 1000;
}

struct Worsts {
    double fromBar = 0;
    double anchor = 0;
};

Worsts worstOf(const LinkLaunch::Starts& starts, LinkTestPeer& peer, LinkTestPeer& anchor)
{
    Worsts worsts;
    for (auto heardAt : starts.heardAt) {
        auto beat = peer.beatAt(heardAt);
        auto bar = std::round(beat / LinkLaunch::beatsPerBar) * LinkLaunch::beatsPerBar;
        worsts.fromBar = std::max(worsts.fromBar, std::abs(beatsToMs(beat - bar)));
        worsts.anchor = std::max(worsts.anchor, std::abs(beatsToMs(anchor.beatAt(heardAt) - beat)));
    }
    return worsts;
}

} // namespace

std::vector<Finding> measureLinkLaunch()
{
    if (!LinkNetwork::canBeMade())
        return { { "32 Link start", "skipped: the peers run in network namespaces, which only root may make",
            { 0, "" }, "", std::nullopt, std::nullopt, "", std::nullopt } };
    LinkNetwork network;
    if (!network.isMade())
        throw std::runtime_error("cannot make the network namespaces for Link");
    network.enterOurSide();

    std::vector<Finding> findings;
    for (auto periodFrames : periods) {
        LinkLaunch launch(periodFrames, tempo);
        LinkTestPeer peer(network, tempo);
        LinkTestPeer anchor(network, tempo, LinkNetwork::Side::Ours);
        if (!eventually([&] { return launch.sync().status().peers == 2; }))
            throw std::runtime_error("the Link peers did not find each other");
        std::vector<double> fromBar, anchors;
        std::uint32_t latencyFrames = 0;
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            Worsts worsts;
            // A few starts to a recording, so that at small periods some recordings come through without
            // an xrun.
            for (int recording = 0; recording < startsPerRepetition / startsPerRecording; ++recording) {
                auto starts = launch.starts(startsPerRecording);
                if (!starts)
                    throw std::runtime_error("the recording missed cycles in every attempt");
                auto recorded = worstOf(*starts, peer, anchor);
                worsts.fromBar = std::max(worsts.fromBar, recorded.fromBar);
                worsts.anchor = std::max(worsts.anchor, recorded.anchor);
                latencyFrames = starts->latencyFrames;
            }
            fromBar.push_back(worsts.fromBar);
            anchors.push_back(worsts.anchor);
        }
        double measured = median(fromBar);
        findings.push_back({ "32 Link start",
            "period " + std::to_string(periodFrames) + " at 44.1 kHz (JACK's latency "
                + std::to_string(latencyFrames) + " frames), " + std::to_string(tempo).substr(0, 5)
                + " BPM: the worst of " + std::to_string(startsPerRepetition) + " starts, median of "
                + std::to_string(repetitions) + " repetitions",
            { measured, "ms" }, "a second peer against the first", Measurement { median(anchors), "ms" },
            std::nullopt, "<= 1 ms", measured <= 1 });
    }
    return findings;
}

} // namespace tilebeat

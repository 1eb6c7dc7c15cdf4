// Quantised starts through the engine on a private dummy JACK server, with Link as its beat source,
// against a Link peer in another network namespace: when each start's first frame leaves the speaker
// (from the recorded frames, the server's cycle times and the output's latency) the peer is on a bar
// line.

#include "tests/link/LinkLaunch.h"

#include "tests/link/InLinkNetwork.h"
#include "tests/support/Eventually.h"
#include "tests/support/LinkTestPeer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tilebeat {
namespace {

// Bar lines that fall between frames, at a tempo of the peer's.
constexpr double tempo = 137.5;
// A tenth of a millisecond: a frame's rounding (0.011 ms) and Link's agreement between peers are well
// within it, the output's latency (two periods of the dummy server's, 2.9 ms at 64 frames) far beyond.
constexpr double toleranceMs = 0.1;

class QuantisedLaunchOnLink : public InLinkNetwork<testing::TestWithParam<unsigned>> {
protected:
    void TearDown() override
    {
        launch.reset();
        peer.reset();
        InLinkNetwork::TearDown();
    }

    std::unique_ptr<LinkLaunch> launch;
    std::unique_ptr<LinkTestPeer> peer;
};

TEST_P(QuantisedLaunchOnLink, EachStartIsHeardOnThePeersNextBarLine)
{
    launch = std::make_unique<LinkLaunch>(GetParam(), 120);
    peer = std::make_unique<LinkTestPeer>(*network, 120);
    ASSERT_TRUE(eventually([&] { return launch->sync().status().following; })) << "the peer was not found";
    peer->setTempo(tempo);
    ASSERT_TRUE(
        eventually([&] { return std::abs(launch->sync().status().tempo.value_or(0) - tempo) < 0.001; }));

    auto starts = launch->starts(3);
    if (!starts)
        GTEST_SKIP()
            << "the recording missed cycles in every attempt, so what it heard cannot be set against "
               "what was played";
    // Without a latency the test could not tell whether the engine counts it.
    EXPECT_GT(starts->latencyFrames, 0u);
    std::optional<double> lastBar;
    for (auto heardAt : starts->heardAt) {
        auto beat = peer->beatAt(heardAt);
        auto bar = std::round(beat / LinkLaunch::beatsPerBar);
        auto offsetMs = (beat - bar * LinkLaunch::beatsPerBar) / (tempo / 60) * 1000;
        EXPECT_NEAR(offsetMs, 0, toleranceMs) << "the peer's beat " << beat << " when the start is heard";
        if (lastBar) {
            EXPECT_EQ(bar, *lastBar + 1) << "a start asked for within a bar waited for a later line";
        }
        lastBar = bar;
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, QuantisedLaunchOnLink, testing::Values(64u, 256u, 1024u),
    [](const testing::TestParamInfo<unsigned>& named) { return std::to_string(named.param) + "Frames"; });

} // namespace
} // namespace tilebeat

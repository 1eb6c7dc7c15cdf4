#include "platform/link/LinkSync.h"

#include "tests/fakes/FakeMainQueue.h"
#include "tests/link/InLinkNetwork.h"
#include "tests/support/CountedCalls.h"
#include "tests/support/Eventually.h"
#include "tests/support/LinkTestPeer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tilebeat {
namespace {

using namespace std::chrono_literals;

constexpr unsigned beatsPerBar = 4;
// Link carries a tempo as whole microseconds per beat.
constexpr double tempoAgreement = 0.001;
// An output at 48 kHz whose sound leaves the speaker 10 ms after it is rendered, against a peer at a
// tempo of its own.
constexpr unsigned rate = 48000;
constexpr std::uint32_t latency = 480;
constexpr double peersOwnTempo = 127;
// Peers leave at once when they say goodbye, but a peer that goes silent is dropped only after Link's
// time to live.
constexpr auto peerSilenceTimeout = 20s;

class LinkSyncTest : public InLinkNetwork<> {
protected:
    void SetUp() override
    {
        InLinkNetwork::SetUp();
        MainQueue::install(&mainQueue);
    }

    void TearDown() override
    {
        sync.reset();
        peer.reset();
        InLinkNetwork::TearDown();
        MainQueue::install(nullptr);
    }

    void join(double ourTempo, double peersTempo)
    {
        sync = std::make_unique<LinkSync>(ourTempo, beatsPerBar);
        peer = std::make_unique<LinkTestPeer>(*network, peersTempo);
        ASSERT_TRUE(eventually([&] { return sync->status().following; })) << "the peer was not found";
    }

    bool tempoAgrees(double tempo)
    {
        return eventually([&] {
            auto ours = sync->status().tempo;
            return ours && std::abs(*ours - tempo) < tempoAgreement
                && std::abs(peer->status().tempo - tempo) < tempoAgreement;
        });
    }

    FakeMainQueue mainQueue;
    std::unique_ptr<LinkSync> sync;
    std::unique_ptr<LinkTestPeer> peer;
};

TEST_F(LinkSyncTest, FollowsThePeersTempoAndGivesItOwn)
{
    join(100, 120);
    EXPECT_EQ(sync->status().peers, 1);
    peer->setTempo(133.5);
    EXPECT_TRUE(tempoAgrees(133.5)) << "tilebeat's tempo " << sync->status().tempo.value_or(0);
    sync->requestTempo(97.25);
    EXPECT_TRUE(tempoAgrees(97.25)) << "the peer's tempo " << peer->status().tempo;
}

TEST_F(LinkSyncTest, WithoutPeersGivesNoGrid)
{
    sync = std::make_unique<LinkSync>(120, beatsPerBar);
    std::this_thread::sleep_for(1s);
    auto status = sync->status();
    EXPECT_FALSE(status.following);
    EXPECT_EQ(status.peers, 0);
    EXPECT_EQ(status.tempo, 120);
    EXPECT_FALSE(sync->beat());
    EXPECT_FALSE(sync->position({ .firstFrame = 0, .frames = 256, .sampleRate = 48000 }));
}

// An output of 256-frame cycles at 48 kHz, paced as a sound card paces them, whose sound leaves the
// speaker 10 ms after it is rendered: the beat of the last cycle's first frame against the peer's beat
// at the host time that frame leaves the speaker. Also once the output has started again from frame 0,
// and once its clock stalled for a while and then went on counting.
TEST_F(LinkSyncTest, BeatOfACycleIsThePeersBeatWhenItsFirstFrameLeavesTheSpeaker)
{
    join(120, 120);
    peer->setTempo(peersOwnTempo);
    ASSERT_TRUE(tempoAgrees(peersOwnTempo));
    constexpr std::size_t frames = 256;
    auto period = std::chrono::microseconds(frames * 1'000'000 / rate);
    std::optional<BeatPosition> position;
    std::int64_t renderedAt = 0;
    std::uint64_t firstFrame = 0;
    auto render = [&](int cycles) {
        auto start = std::chrono::steady_clock::now();
        for (int cycle = 0; cycle < cycles; ++cycle, firstFrame += frames) {
            std::this_thread::sleep_until(start + cycle * period);
            renderedAt = LinkSync::hostMicros();
            position = sync->position(
                { .firstFrame = firstFrame, .frames = frames, .sampleRate = rate, .latencyFrames = latency });
        }
    };
    enum class Before { Nothing, Restart, Stall };
    for (auto before : { Before::Nothing, Before::Restart, Before::Stall }) {
        SCOPED_TRACE(static_cast<int>(before));
        if (before == Before::Restart)
            firstFrame = 0;
        if (before == Before::Stall)
            std::this_thread::sleep_for(400ms);
        render(300);
        ASSERT_TRUE(position);
        EXPECT_NEAR(position->beatsPerFrame, peersOwnTempo / 60 / rate, tempoAgreement / 60 / rate);
        auto leavesTheSpeakerAt = renderedAt + latency * 1'000'000 / rate;
        // One millisecond of beats: sleeping threads wake a little late, which the fit over the frames
        // smooths out.
        EXPECT_NEAR(position->beat, peer->beatAt(leavesTheSpeakerAt), peersOwnTempo / 60 / 1000);
    }
    auto shown = sync->beat();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(*shown, peer->beatAt(LinkSync::hostMicros()), 0.05);
}

// An output that tells when the server began the cycle, whose callback runs 5 ms after that: the beat is
// the peer's the latency after the cycle's start, not after the call.
TEST_F(LinkSyncTest, BeatOfACycleTheOutputDatesCountsFromTheCyclesStart)
{
    join(120, 120);
    peer->setTempo(peersOwnTempo);
    ASSERT_TRUE(tempoAgrees(peersOwnTempo));
    auto steadyMicros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    auto linkLessSteady = LinkSync::hostMicros() - steadyMicros();
    auto startedAt = steadyMicros() - 5000;
    auto position = sync->position({ .firstFrame = 0,
        .frames = 256,
        .sampleRate = rate,
        .latencyFrames = latency,
        .startMicros = startedAt });
    ASSERT_TRUE(position);
    auto leavesTheSpeakerAt = startedAt + linkLessSteady + latency * 1'000'000 / rate;
    // A quarter of a millisecond of beats: the clocks are read a few microseconds apart.
    EXPECT_NEAR(position->beat, peer->beatAt(leavesTheSpeakerAt), peersOwnTempo / 60 / 4000);
}

// As the audio thread calls it, with a peer that moves the tempo meanwhile: Link's audio-thread
// session state and the fit of host times never allocate or lock.
TEST_F(LinkSyncTest, ThePositionNeitherAllocatesNorLocks)
{
    if (!callsAreCounted)
        GTEST_SKIP() << "the sanitizer's own allocator stands in the way of counting";
    join(120, 120);
    resetCountedCalls();
    std::thread audio([&] {
        enterCountedSection();
        for (std::uint64_t cycle = 0; cycle < 2000; ++cycle) {
            (void)sync->position({ .firstFrame = cycle * 64, .frames = 64, .sampleRate = 48000 });
            std::this_thread::sleep_for(1ms);
        }
        leaveCountedSection();
    });
    for (double tempo : { 125.0, 130.0, 135.0 }) {
        peer->setTempo(tempo);
        std::this_thread::sleep_for(300ms);
    }
    audio.join();
    EXPECT_EQ(countedCalls(), "");
}

TEST_F(LinkSyncTest, KeepsTheTempoWhenThePeerLeavesAndFollowsOneThatComes)
{
    join(120, 120);
    peer->setTempo(141);
    ASSERT_TRUE(tempoAgrees(141));
    peer->leave();
    ASSERT_TRUE(eventually([&] { return !sync->status().following; }));
    auto status = sync->status();
    EXPECT_EQ(status.peers, 0);
    EXPECT_NEAR(status.tempo.value_or(0), 141, tempoAgreement);
    EXPECT_FALSE(sync->position({ .firstFrame = 0, .frames = 256, .sampleRate = 48000 }));

    peer = std::make_unique<LinkTestPeer>(*network, 141);
    ASSERT_TRUE(eventually([&] { return sync->status().following; }));
    peer->setTempo(88);
    EXPECT_TRUE(tempoAgrees(88));
}

TEST_F(LinkSyncTest, KeepsTheTempoWhileTheNetworkIsGoneAndFollowsWhenItIsBack)
{
    join(120, 131);
    ASSERT_TRUE(tempoAgrees(sync->status().tempo.value_or(0)));
    auto tempo = *sync->status().tempo;
    network->setLinkUp(false);
    ASSERT_TRUE(eventually([&] { return !sync->status().following; }, peerSilenceTimeout));
    EXPECT_EQ(sync->status().tempo, tempo);

    network->setLinkUp(true);
    ASSERT_TRUE(eventually([&] { return sync->status().following; }, peerSilenceTimeout));
    peer->setTempo(111);
    EXPECT_TRUE(tempoAgrees(111));
}

TEST_F(LinkSyncTest, SharesStartAndStopOnlyWhenAsked)
{
    join(120, 120);
    std::vector<bool> heard;
    sync->setTransportHandler([&](bool rolling) { heard.push_back(rolling); });
    peer->setPlaying(true);
    std::this_thread::sleep_for(500ms);
    mainQueue.runAll();
    EXPECT_TRUE(heard.empty()) << "a start was followed while start and stop are not shared";
    peer->setPlaying(false);

    sync->shareStartStop(true);
    peer->setPlaying(true);
    EXPECT_TRUE(eventually([&] {
        mainQueue.runAll();
        return heard == std::vector<bool> { true };
    }));
    peer->setPlaying(false);
    EXPECT_TRUE(eventually([&] {
        mainQueue.runAll();
        return heard == std::vector<bool> { true, false };
    }));

    sync->announceTransport(true);
    EXPECT_TRUE(eventually([&] { return peer->status().playing; }));
    sync->announceTransport(false);
    EXPECT_TRUE(eventually([&] { return !peer->status().playing; }));
    mainQueue.runAll();
    EXPECT_EQ(heard, (std::vector<bool> { true, false })) << "tilebeat's own start came back to it";
}

} // namespace
} // namespace tilebeat

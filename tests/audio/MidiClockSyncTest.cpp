// MIDI clock followed and led on the JACK client's MIDI ports, against a private dummy server, with a
// sender and a reader of the test's own.

#include "platform/midi/MidiClockSync.h"

#include "platform/jack/JackMidi.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace tilebeat;

namespace {

using TimedEvent = MidiTestClient::TimedEvent;

constexpr unsigned sampleRate = 44100;
constexpr unsigned periodFrames = 256;
constexpr double millisecond = sampleRate / 1000.0;

double framesPerTick(double beatsPerMinute)
{
    return sampleRate * 60 / (beatsPerMinute * MidiClockFilter::ticksPerBeat);
}

// Asks the source for its beat in every period, on JACK's real-time thread, after the MIDI ports
// took the period's input, as the engine's renderer does.
class BeatRecorder final : public JackProcessHandler {
public:
    struct Period {
        std::uint64_t firstFrame = 0;
        std::optional<BeatPosition> position;
    };

    explicit BeatRecorder(BeatSource& source)
        : m_source(source)
        , m_periods(60 * sampleRate / periodFrames)
    {
    }

    void process(jack_nframes_t frames) noexcept override
    {
        auto count = m_count.load(std::memory_order_relaxed);
        if (count == m_periods.size())
            return;
        auto* client = JackClient::shared().handle();
        CycleTiming timing { .firstFrame = jack_last_frame_time(client),
            .frames = frames,
            .sampleRate = jack_get_sample_rate(client) };
        m_periods[count] = { timing.firstFrame, m_source.position(timing) };
        m_count.store(count + 1, std::memory_order_release);
    }

    // The periods recorded so far.
    std::vector<Period> periods() const
    {
        auto count = m_count.load(std::memory_order_acquire);
        return { m_periods.begin(), m_periods.begin() + static_cast<std::ptrdiff_t>(count) };
    }

private:
    BeatSource& m_source;
    std::vector<Period> m_periods;
    std::atomic<std::size_t> m_count = 0;
};

class MidiClockSyncTest : public testing::Test {
protected:
    MidiClockSyncTest()
        : server(periodFrames, sampleRate)
    {
    }
    void SetUp() override { MainQueue::install(&mainQueue); }
    void TearDown() override
    {
        pads.reset();
        auto& client = JackClient::shared();
        client.deactivate();
        client.setProcessHandler(nullptr);
        client.close();
        recorder.reset();
        sync.reset();
        MainQueue::install(nullptr);
    }

    void start(bool lead, double beatsPerMinute)
    {
        JackMidi::shared();
        sync = makeMidiClockSync(MidiPorts::shared(), lead, beatsPerMinute);
        recorder = std::make_unique<BeatRecorder>(*sync);
        auto& client = JackClient::shared();
        client.setOutputConnection(OutputConnection::None);
        ASSERT_FALSE(client.open().has_value());
        client.setProcessHandler(recorder.get());
        ASSERT_FALSE(client.activate().has_value());
        pads = std::make_unique<MidiTestClient>();
    }

    // Runs the main thread's work for `duration`.
    void runFor(std::chrono::milliseconds duration)
    {
        auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            mainQueue.runPendingTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // A clock of `beats` beats at `beatsPerMinute` from `first`, each tick but the first late or early
    // by up to a millisecond; the first carries `firstBytes` before it.
    std::vector<TimedEvent> clock(
        std::uint64_t first, double beatsPerMinute, int beats, MidiTestClient::Bytes firstBytes = {})
    {
        std::uniform_int_distribution<int> jitter(
            -static_cast<int>(millisecond), static_cast<int>(millisecond));
        firstBytes.push_back(MidiMessage::clockStatus);
        std::vector<TimedEvent> events { { first, firstBytes } };
        for (int tick = 1; tick < beats * MidiClockFilter::ticksPerBeat; ++tick) {
            auto at = static_cast<double>(first) + tick * framesPerTick(beatsPerMinute) + jitter(random);
            events.push_back({ static_cast<std::uint64_t>(std::llround(at)), { MidiMessage::clockStatus } });
        }
        return events;
    }

    // Runs the main thread's work until the server's frame time is past `frame`.
    void runUntilFrame(std::uint64_t frame)
    {
        while (pads->frameTime() < frame) {
            mainQueue.runPendingTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        mainQueue.runPendingTasks();
    }

    JackServer server;
    PolledMainQueue mainQueue;
    std::mt19937 random { 1 };
    std::unique_ptr<SyncSource> sync;
    std::unique_ptr<BeatRecorder> recorder;
    std::unique_ptr<MidiTestClient> pads;
};

TEST_F(MidiClockSyncTest, FollowsTheTempoFromStartsFrameOnAndKeepsItWhenTheClockStops)
{
    start(false, 120);
    std::vector<bool> transport;
    sync->setTransportHandler([&](bool rolling) { transport.push_back(rolling); });
    auto framesPerBeat = sampleRate / 2.0;
    auto started = pads->frameTime() + sampleRate / 4;
    auto train = clock(started, 120, 8, { MidiMessage::startStatus });
    pads->sendAtFrames(train);
    runUntilFrame(started + static_cast<std::uint64_t>(7.5 * framesPerBeat));

    auto status = sync->status();
    EXPECT_TRUE(status.following);
    ASSERT_TRUE(status.tempo);
    EXPECT_NEAR(*status.tempo, 120, 0.1);
    EXPECT_EQ(transport, std::vector { true });
    // The server runs the sender before tilebeat in a period, or, as the sender also reads tilebeat's
    // output, at times after it: then tilebeat hears the clock in the next period, at the same frame of
    // it. The beat begins with the second tick, which gives the tempo.
    auto periods = recorder->periods();
    auto sentIn = std::find_if(periods.begin(), periods.end(),
        [&](auto& period) { return period.firstFrame + periodFrames > train[1].frame; });
    auto heardIn = std::find_if(periods.begin(), periods.end(), [](auto& period) { return period.position; });
    ASSERT_NE(heardIn, periods.end());
    auto delay = heardIn->firstFrame - sentIn->firstFrame;
    ASSERT_TRUE(delay == 0 || delay == periodFrames) << delay;
    // From two beats on, every period's beat counts from the frame the Start came in at.
    std::size_t checked = 0;
    for (auto& period : periods) {
        auto since = static_cast<double>(period.firstFrame) - static_cast<double>(started);
        if (since < 2 * framesPerBeat)
            continue;
        ASSERT_TRUE(period.position);
        EXPECT_NEAR(
            static_cast<double>(period.firstFrame) - period.position->beat / period.position->beatsPerFrame,
            static_cast<double>(started + delay), millisecond);
        ++checked;
    }
    EXPECT_GT(checked, 400u);
    // The window's beat indicator counts from there too, rolled on from the latest period.
    ASSERT_TRUE(sync->beat());
    EXPECT_NEAR(*sync->beat(),
        (static_cast<double>(pads->frameTime()) - static_cast<double>(started + delay)) / framesPerBeat, 0.1);

    // The clock stops: lost, said once, at the tempo it had.
    testing::internal::CaptureStderr();
    runUntilFrame(started + 9 * static_cast<std::uint64_t>(framesPerBeat));
    auto said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sync->status().following);
    EXPECT_FALSE(sync->beat());
    ASSERT_TRUE(sync->status().tempo);
    EXPECT_NEAR(*sync->status().tempo, 120, 0.1);
    EXPECT_EQ(said,
        "tilebeat: the MIDI clock stopped: playing on at 120.0 BPM, and following it again once it is "
        "back\n");

    // Back at another tempo, with no Start; then the sender stops, and its clock with it: no fault.
    testing::internal::CaptureStderr();
    auto back = pads->frameTime() + sampleRate / 4;
    auto events = clock(back, 90, 4);
    events.push_back({ events.back().frame + 1000, { MidiMessage::stopStatus } });
    pads->sendAtFrames(events);
    runUntilFrame(back + static_cast<std::uint64_t>(3.5 * sampleRate * 60 / 90));
    EXPECT_TRUE(sync->status().following);
    ASSERT_TRUE(sync->status().tempo);
    EXPECT_NEAR(*sync->status().tempo, 90, 0.1);
    runUntilFrame(events.back().frame + sampleRate / 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(sync->status().following);
    EXPECT_EQ(transport, (std::vector { true, false }));
}

TEST_F(MidiClockSyncTest, LeadsWithAClockAtTheSessionTempoEachAtItsFrameAndStartOnAWholeBeat)
{
    start(true, 125);
    runFor(std::chrono::milliseconds(300));
    sync->announceTransport(true);
    runFor(std::chrono::milliseconds(1000));
    sync->requestTempo(100);
    runFor(std::chrono::milliseconds(1000));
    sync->announceTransport(false);
    runFor(std::chrono::milliseconds(200));

    std::vector<std::uint64_t> clocks;
    std::optional<std::uint64_t> startFrame;
    std::optional<std::size_t> stopAfterClocks;
    for (auto& event : pads->takeReceivedAtFrames()) {
        ASSERT_EQ(event.bytes.size(), 1u);
        if (event.bytes[0] == MidiMessage::clockStatus)
            clocks.push_back(event.frame);
        else if (event.bytes[0] == MidiMessage::startStatus)
            startFrame = event.frame;
        else if (event.bytes[0] == MidiMessage::stopStatus)
            stopAfterClocks = clocks.size();
    }
    ASSERT_TRUE(startFrame);
    ASSERT_TRUE(stopAfterClocks);
    ASSERT_GT(clocks.size(), 100u);
    // 882 frames a tick at 125 BPM, 1102.5 at 100; one spacing between them.
    std::size_t at125 = 0;
    std::size_t at100 = 0;
    for (std::size_t index = 1; index < clocks.size(); ++index) {
        auto spacing = clocks[index] - clocks[index - 1];
        if (spacing == 882)
            ++at125;
        else if (spacing == 1102 || spacing == 1103)
            ++at100;
    }
    EXPECT_GE(at125 + at100, clocks.size() - 2);
    EXPECT_GT(at125, 40u);
    EXPECT_GT(at100, 40u);
    EXPECT_TRUE(std::find(clocks.begin(), clocks.end(), *startFrame) != clocks.end());

    // The Start went with the clock of a whole beat of tilebeat's own. The reader, which feeds
    // tilebeat's input too, runs before tilebeat in each period: it reads what was sent a period later.
    auto sentAt = *startFrame - periodFrames;
    auto periods = recorder->periods();
    auto period = std::find_if(
        periods.begin(), periods.end(), [&](auto& recorded) { return recorded.firstFrame > sentAt; });
    ASSERT_NE(period, periods.end());
    ASSERT_TRUE(period->position);
    auto beatAtStart = period->position->beat
        - static_cast<double>(period->firstFrame - sentAt) * period->position->beatsPerFrame;
    EXPECT_NEAR(beatAtStart, std::round(beatAtStart), 0.002);

    // The window's beat indicator shows the clock's beat, rolled on from the latest period.
    auto beatNow = [&] {
        auto latest = recorder->periods().back();
        auto beat = sync->beat();
        EXPECT_TRUE(latest.position && beat);
        auto sinceLatest = static_cast<double>(pads->frameTime()) - static_cast<double>(latest.firstFrame);
        return std::pair(*beat, latest.position->beat + sinceLatest * latest.position->beatsPerFrame);
    };
    for (int reading = 0; reading < 5; ++reading) {
        auto [shown, sent] = beatNow();
        EXPECT_NEAR(shown, sent, 0.05);
        runFor(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(sync->status().following);
    EXPECT_EQ(sync->status().tempo, 100);
}

} // namespace

#include "platform/midi/MidiClockFilter.h"

#include <gtest/gtest.h>
#include <random>

using namespace tilebeat;

namespace {

constexpr int ticksPerBeat = MidiClockFilter::ticksPerBeat;
constexpr int lockTicks = 2 * ticksPerBeat;
constexpr double tempoTolerance = 0.1;

// A sender's clock, each tick late or early by up to `jitter` seconds, evenly spread.
class JitteredClock {
public:
    JitteredClock(MidiClockFilter& filter, double jitter, unsigned seed)
        : m_filter(filter)
        , m_random(seed)
        , m_jitter(-jitter, jitter)
    {
    }

    // Sends `ticks` ticks at `beatsPerMinute`; `check(tick)` runs after each, with the tick's count
    // from the first of these and its own time.
    template<typename Check> void send(double beatsPerMinute, int ticks, Check&& check)
    {
        for (int tick = 0; tick < ticks; ++tick) {
            m_filter.tick(m_next + m_jitter(m_random));
            check(tick, m_next);
            m_next += 60 / (beatsPerMinute * ticksPerBeat);
        }
    }
    void send(double beatsPerMinute, int ticks)
    {
        send(beatsPerMinute, ticks, [](int, double) {});
    }
    // The time the next tick is due at, and a silence before it.
    double next() const { return m_next; }
    void pause(double seconds) { m_next += seconds; }

private:
    MidiClockFilter& m_filter;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_jitter;
    double m_next = 1000;
};

// Sends `ticks` ticks and expects the tempo and the beat at each tick's own time to be locked from
// `lockTicks` on: the tempo within a tenth of a BPM, the beat within a millisecond.
void expectLockedWithinTwoBeats(
    MidiClockFilter& filter, JitteredClock& clock, double beatsPerMinute, int ticks, double firstBeat)
{
    auto beatsPerSecond = beatsPerMinute / 60;
    double worstTempo = 0;
    double worstBeat = 0;
    clock.send(beatsPerMinute, ticks, [&](int tick, double at) {
        if (tick < lockTicks)
            return;
        ASSERT_TRUE(filter.beatsPerMinute());
        worstTempo = std::max(worstTempo, std::abs(*filter.beatsPerMinute() - beatsPerMinute));
        auto beat = filter.beatAt(at);
        ASSERT_TRUE(beat);
        worstBeat = std::max(worstBeat, std::abs(*beat - (firstBeat + double(tick) / ticksPerBeat)));
    });
    EXPECT_LT(worstTempo, tempoTolerance);
    EXPECT_LT(worstBeat, 0.001 * beatsPerSecond);
}

struct Train {
    const char* name;
    double beatsPerMinute;
    double jitter;
    unsigned seed;
};

class MidiClockTrains : public testing::TestWithParam<Train> { };

TEST_P(MidiClockTrains, LocksWithinTwoBeatsAndHoldsTheTempoAndTheBeat)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, GetParam().jitter, GetParam().seed);
    expectLockedWithinTwoBeats(filter, clock, GetParam().beatsPerMinute, 64 * ticksPerBeat, 0);
}

INSTANTIATE_TEST_SUITE_P(Jitter, MidiClockTrains,
    testing::Values(Train { "Steady120", 120, 0, 1 }, Train { "At120", 120, 0.001, 1 },
        Train { "At120Again", 120, 0.001, 2 }, Train { "At60", 60, 0.001, 3 }, Train { "At90", 90, 0.001, 4 },
        Train { "At133", 133.3, 0.001, 5 }, Train { "At140", 140, 0.001, 6 }),
    [](const testing::TestParamInfo<Train>& parameter) { return parameter.param.name; });

struct Jump {
    const char* name;
    double from;
    double to;
};

class MidiClockJumps : public testing::TestWithParam<Jump> { };

TEST_P(MidiClockJumps, FollowsAJumpInTempoWithinTwoBeats)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0.001, 7);
    clock.send(GetParam().from, 16 * ticksPerBeat);
    expectLockedWithinTwoBeats(filter, clock, GetParam().to, 16 * ticksPerBeat, 16);
}

INSTANTIATE_TEST_SUITE_P(Tempi, MidiClockJumps,
    testing::Values(Jump { "Slower", 120, 90 }, Jump { "Faster", 120, 160 },
        Jump { "ALittleFaster", 120, 126 }, Jump { "ALittleSlower", 120, 114 }),
    [](const testing::TestParamInfo<Jump>& parameter) { return parameter.param.name; });

TEST(MidiClockFilter, AClockThatStopsKeepsItsTempoAndBeatAndIsFollowedAgainWhenItComesBack)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0.001, 8);
    clock.send(120, 8 * ticksPerBeat);
    EXPECT_TRUE(filter.isRunningAt(clock.next()));

    // Silent for four beats at 120 BPM: lost, and the beat goes on at the last tempo.
    clock.pause(2);
    auto silence = clock.next();
    EXPECT_FALSE(filter.isRunningAt(silence - 1));
    ASSERT_TRUE(filter.beatsPerMinute());
    EXPECT_NEAR(*filter.beatsPerMinute(), 120, tempoTolerance);
    ASSERT_TRUE(filter.beatAt(silence));
    EXPECT_NEAR(*filter.beatAt(silence), 12, 0.002);

    // Back where its beat went on, at another tempo.
    expectLockedWithinTwoBeats(filter, clock, 100, 8 * ticksPerBeat, 12);
    EXPECT_TRUE(filter.isRunningAt(clock.next()));
}

TEST(MidiClockFilter, StartPutsBeatZeroOnTheNextClockAndStopHoldsTheBeatAway)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0.001, 9);
    clock.send(120, 5 * ticksPerBeat + 7);
    filter.stop();
    EXPECT_FALSE(filter.isRolling());
    EXPECT_FALSE(filter.beatAt(clock.next()));
    // A clock that runs on while stopped still gives the tempo.
    clock.send(128, 4 * ticksPerBeat);
    ASSERT_TRUE(filter.beatsPerMinute());
    EXPECT_NEAR(*filter.beatsPerMinute(), 128, tempoTolerance);

    filter.start();
    ASSERT_TRUE(filter.beatAt(clock.next()));
    EXPECT_NEAR(*filter.beatAt(clock.next()), 0, 0.001);
    expectLockedWithinTwoBeats(filter, clock, 128, 4 * ticksPerBeat, 0);
}

TEST(MidiClockFilter, AClockThatComesBackAfterStartBeginsAtBeatZero)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0.001, 10);
    clock.send(120, 4 * ticksPerBeat);
    // A sender that sends its clock only while it plays: Stop, silence, Start.
    filter.stop();
    clock.pause(3);
    filter.start();
    clock.send(120, 1, [&](int, double at) {
        ASSERT_TRUE(filter.beatAt(at));
        // Within the tick's jitter, a millisecond at two beats a second.
        EXPECT_NEAR(*filter.beatAt(at), 0, 0.0021);
    });
}

TEST(MidiClockFilter, ASongPositionPointerMovesTheNextClockAndContinueRollsFromThere)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0.001, 11);
    clock.send(120, 4 * ticksPerBeat);
    filter.stop();
    clock.send(120, ticksPerBeat);
    // Sixteenth 37 of the song: beat 9.25.
    filter.moveTo(37);
    filter.resume();
    expectLockedWithinTwoBeats(filter, clock, 120, 4 * ticksPerBeat, 9.25);

    // Continue without a pointer rolls on from where Stop held it.
    filter.stop();
    clock.send(120, ticksPerBeat);
    filter.resume();
    expectLockedWithinTwoBeats(filter, clock, 120, 4 * ticksPerBeat, 13.25);
}

TEST(MidiClockFilter, AGlitchOfATickOrTwoLeavesTheTempo)
{
    MidiClockFilter filter;
    JitteredClock clock(filter, 0, 12);
    clock.send(120, 8 * ticksPerBeat);
    // Two ticks 5 ms late, as a sender busy for a moment sends them.
    filter.tick(clock.next() + 0.005);
    clock.pause(60.0 / (120 * ticksPerBeat));
    filter.tick(clock.next() + 0.005);
    clock.pause(60.0 / (120 * ticksPerBeat));
    clock.send(120, 1);
    ASSERT_TRUE(filter.beatsPerMinute());
    EXPECT_NEAR(*filter.beatsPerMinute(), 120, 0.01);
    expectLockedWithinTwoBeats(filter, clock, 120, 4 * ticksPerBeat, 8 + 3.0 / ticksPerBeat);
}

} // namespace

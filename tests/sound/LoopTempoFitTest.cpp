// Fitting tempi to a loop's length: whole beats from a tag or a name, whole bars from the onsets or the
// length alone.

#include "platform/sound/LoopTempoFit.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tilebeat;

namespace {

// Onsets every `period` seconds over `seconds`, starting on the first frame.
std::vector<double> onsetsEvery(double period, double seconds, double late = 0)
{
    std::vector<double> onsets;
    for (int beat = 0; beat * period < seconds - 1e-9; ++beat)
        onsets.push_back(beat * period + late);
    return onsets;
}

TEST(TempoInWholeBeats, TakesTheNearestWholeBeatsAtTheTempoThatFillsTheLoop)
{
    struct Case {
        double bpm;
        double seconds;
        std::optional<LoopTempo> tempo;
    };
    for (auto [bpm, seconds, tempo] : {
             Case { 120, 2, LoopTempo { 120, 4, TempoSource::Tag } },
             Case { 174, 8 * 60.0 / 174, LoopTempo { 174, 8, TempoSource::Tag } },
             // A tag rounded to a whole BPM gives way to the loop's own tempo.
             Case { 128, 16 * 60.0 / 127.6, LoopTempo { 127.6, 16, TempoSource::Tag } },
             // 3.17 beats: the 3 beats of 90 BPM are not the tempo the tag says.
             Case { 95, 2, std::nullopt },
             // A loop shorter than a beat is one beat, when the tag is near enough.
             Case { 60, 0.99, LoopTempo { 60 / 0.99, 1, TempoSource::Tag } },
             Case { 60, 0.5, std::nullopt },
             Case { 0, 2, std::nullopt },
             Case { -120, 2, std::nullopt },
             Case { 120, 0, std::nullopt },
             Case { 1e300, 2, std::nullopt },
         }) {
        SCOPED_TRACE(testing::Message() << bpm << " BPM over " << seconds << " s");
        auto fitted = tempoInWholeBeats(bpm, seconds, TempoSource::Tag);
        ASSERT_EQ(fitted.has_value(), tempo.has_value());
        if (tempo) {
            EXPECT_NEAR(fitted->bpm, tempo->bpm, 1e-9);
            EXPECT_EQ(fitted->beats, tempo->beats);
            EXPECT_EQ(fitted->source, TempoSource::Tag);
        }
    }
}

TEST(TempoInWholeBars, FromTheLengthAloneTheMostPlausibleWholeBars)
{
    struct Case {
        double seconds;
        double bpm;
        int beats;
    };
    for (auto [seconds, bpm, beats] : {
             Case { 2, 120, 4 },
             Case { 2.5, 96, 4 },
             Case { 4, 120, 8 },
             Case { 3.2, 150, 8 },
             // 80, 120 and 160 BPM are all plausible: the middle one.
             Case { 6, 120, 12 },
             // One bar at 320 BPM, the fastest there is, is still one bar.
             Case { 0.5, 480, 4 },
             Case { 60, 120, 120 },
         }) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        for (auto onsets : { std::vector<double> {}, std::vector<double> { 0, 0.1, 0.2 } }) {
            auto tempo = tempoInWholeBars(seconds, onsets);
            EXPECT_NEAR(tempo.bpm, bpm, 1e-9);
            EXPECT_EQ(tempo.beats, beats);
            EXPECT_EQ(tempo.source, TempoSource::Length);
        }
    }
}

TEST(TempoInWholeBars, TheOnsetsChooseTheGridTheyFallOn)
{
    struct Case {
        const char* what;
        double seconds;
        std::vector<double> onsets;
        double bpm;
        int beats;
    };
    for (const auto& [what, seconds, onsets, bpm, beats] : {
             Case { "clicks at 150 over 3.2 s", 3.2, onsetsEvery(0.4, 3.2), 150, 8 },
             Case { "the same clicks heard 20 ms late", 3.2, onsetsEvery(0.4, 3.2, 0.02), 150, 8 },
             // Four clicks in 3.2 s are four beats of 75 BPM, though 150 would be more plausible.
             Case { "clicks at 75 over 3.2 s", 3.2, onsetsEvery(0.8, 3.2), 75, 4 },
             // Eighths do not make the tempo twice as fast.
             Case { "eighths at 120 over 2 s", 2, onsetsEvery(0.25, 2), 120, 4 },
             Case { "eighths at 96 over 2.5 s", 2.5, onsetsEvery(0.3125, 2.5), 96, 4 },
             Case { "sixteenths at 120 over 4 s", 4, onsetsEvery(0.125, 4), 120, 8 },
             // Clicks a second apart fit 60 BPM best, but 60 is far slower than a loop's usual tempo.
             Case { "clicks at 60 over 4 s are half notes at 120", 4, onsetsEvery(1, 4), 120, 8 },
             Case { "three bars at 90 over 8 s", 8, onsetsEvery(60.0 / 90, 8), 90, 12 },
             Case { "an onset at the very end is the first beat again", 2, { 0.5, 1, 1.5, 1.999 }, 120, 4 },
         }) {
        SCOPED_TRACE(what);
        auto tempo = tempoInWholeBars(seconds, onsets);
        EXPECT_NEAR(tempo.bpm, bpm, 1e-9);
        EXPECT_EQ(tempo.beats, beats);
        EXPECT_EQ(tempo.source, TempoSource::Detected);
    }
}

TEST(TempoInWholeBars, OnsetsThatFitNoPlausibleGridLeaveTheTempoToTheLength)
{
    // Onsets at 0.137 s intervals fall on no grid of whole bars of 2 s.
    EXPECT_EQ(tempoInWholeBars(2, onsetsEvery(0.137, 2, 0.05)), (LoopTempo { 120, 4, TempoSource::Length }));
    // Off-beat eighths over 4 s fit only 240 BPM, far too fast to be likely.
    EXPECT_EQ(tempoInWholeBars(4, onsetsEvery(0.5, 4, 0.25)), (LoopTempo { 120, 8, TempoSource::Length }));
}

TEST(TempoInWholeBars, ALoopWithNoLengthHasNoBeats)
{
    EXPECT_EQ(tempoInWholeBars(0, {}), (LoopTempo { 0, 0, TempoSource::Length }));
}

} // namespace

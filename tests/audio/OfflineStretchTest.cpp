/*
 * Checks stretchOffline on two synthetic inputs at five rates. A steady tone shows that pitch and
 * length come out right, and a train of clicks shows that each beat lands where the rate puts it.
 * The same clicks also go through the rubberband command as a WAV file, so that command must be
 * installed, and both results must match exactly. A last case cancels the stretch through its
 * callback.
 */
#include "platform/audio/stretch/OfflineStretch.h"

#include "platform/audio/files/SoundFileDecoder.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

DecodedAudio toDecoded(const Signal& signal)
{
    DecodedAudio audio;
    audio.sampleRate = signal.sampleRate;
    // The signal is interleaved stereo: frame 3 has its left sample at index 6 and its right one
    // at 7.
    for (std::size_t frame = 0; frame < signal.frameCount(); ++frame) {
        audio.left.push_back(signal.samples[frame * 2]);
        audio.right.push_back(signal.samples[frame * 2 + 1]);
    }
    return audio;
}

// Four beats at 120 bpm, the first on the loop's first frame: a short decaying 2 kHz burst each.
DecodedAudio clickTrain()
{
    DecodedAudio audio;
    audio.sampleRate = 44100;
    audio.left.assign(4 * 22050, 0.0f);
    for (std::size_t beat = 0; beat < 4; ++beat) {
        for (std::size_t frame = 0; frame < 441; ++frame)
            audio.left[beat * 22050 + frame]
                = static_cast<float>(0.8 * std::sin(2 * M_PI * 2000 * static_cast<double>(frame) / 44100)
                    * std::exp(-static_cast<double>(frame) / 80.0));
    }
    audio.right = audio.left;
    return audio;
}

// The first frame from `from` whose level reaches a tenth of the click's peak.
std::size_t onsetFrom(const std::vector<float>& channel, std::size_t from)
{
    // A burst begins at sine zero, so its own onset is frame 1, at about 0.22. A channel with no
    // click left gives its size, which then fails the position checks.
    while (from < channel.size() && std::abs(channel[from]) < 0.08f)
        ++from;
    return from;
}

// Where each beat of the click train stretched at `rate` starts.
std::vector<std::size_t> onsetsOf(const std::vector<float>& channel, double rate)
{
    std::vector<std::size_t> onsets;
    for (std::size_t beat = 0; beat < 4; ++beat) {
        // The search starts 2000 frames early to catch a hit that comes too soon, yet well after
        // the previous burst has died away. At rate 2.0 beat 1 is due at 11025 and is looked for
        // from 9025; beat 0 would start below zero, hence the clamp.
        auto expected = static_cast<double>(beat * 22050) / rate;
        onsets.push_back(onsetFrom(channel, static_cast<std::size_t>(std::max(0.0, expected - 2000))));
    }
    return onsets;
}

class OfflineStretchTest : public testing::TestWithParam<double> { };

TEST_P(OfflineStretchTest, KeepsPitchAndLastsTheLengthDividedByTheRate)
{
    double rate = GetParam();
    auto tone = toDecoded(sine(1000, 88200));
    auto stretched = stretchOffline(tone, rate);
    ASSERT_TRUE(stretched);
    // At 0.75 this is 117600 frames, at 1.5 it is 58800.
    EXPECT_EQ(stretched->frameCount(), static_cast<std::size_t>(std::llround(88200 / rate)));
    auto frames = stretched->frameCount();
    // Only the middle half is measured, which keeps the edges of the stretched tone out of the
    // result.
    EXPECT_LT(
        std::abs(centsBetween(measureFrequency(stretched->left, frames / 4, frames * 3 / 4, 44100), 1000)),
        1.0);
}

TEST_P(OfflineStretchTest, StartsWithTheLoopsFirstFrameAndKeepsEveryBeatInPlace)
{
    double rate = GetParam();
    auto stretched = stretchOffline(clickTrain(), rate);
    ASSERT_TRUE(stretched);
    auto onsets = onsetsOf(stretched->left, rate);
    EXPECT_LE(onsets[0], 8u);
    // The engine moves a hit by a few milliseconds at most.
    for (std::size_t beat = 1; beat < 4; ++beat)
        EXPECT_NEAR(static_cast<double>(onsets[beat]), static_cast<double>(beat * 22050) / rate, 441)
            << "beat " << beat;
}

// The command-line tool runs the same engine on the same input: what the library plays is what it writes,
// to the sample.
TEST_P(OfflineStretchTest, SoundsAsTheCommandLineToolWrites)
{
    double rate = GetParam();
    TemporaryDirectory directory;
    auto input = clickTrain();
    Signal signal { 44100, 2, {} };
    for (std::size_t frame = 0; frame < input.frameCount(); ++frame)
        signal.samples.insert(signal.samples.end(), { input.left[frame], input.right[frame] });
    auto inputPath = directory.path() / "in.wav";
    auto outputPath = directory.path() / "out.wav";
    writeSoundFile(inputPath, signal, SoundFormat::WavFloat);
    char tempo[32];
    // Six decimals write each of the tested rates exactly, so both sides stretch by the same
    // number.
    std::snprintf(tempo, sizeof tempo, "%.6f", rate);
    auto outcome = runCommand(std::string("rubberband -q -3 --tempo ") + tempo + " " + inputPath.string()
        + " " + outputPath.string());
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto tool = decodeSoundFile(outputPath.string(), std::nullopt);
    ASSERT_FALSE(tool.isError());

    auto stretched = stretchOffline(input, rate);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->left, tool.value().left);
    EXPECT_EQ(stretched->right, tool.value().right);
}

INSTANTIATE_TEST_SUITE_P(Rates, OfflineStretchTest, testing::Values(0.5, 0.75, 1.25, 1.5, 2.0));

TEST(OfflineStretch, GivesNothingOnceCancelled)
{
    // The callback says no three times and yes from the fourth call on, so the stretch has to ask
    // at least four times for this to pass.
    int asked = 0;
    EXPECT_FALSE(stretchOffline(clickTrain(), 1.5, [&] { return ++asked > 3; }));
}

} // namespace

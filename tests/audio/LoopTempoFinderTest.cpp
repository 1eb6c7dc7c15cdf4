// A loop's tempo from real files: their tags, their names, their onsets, or their length alone.

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace tilebeat;

namespace {

// A steady tone, with no onset but its first: only its tags, its name or its length tell its tempo.
Signal tone(double seconds, unsigned sampleRate = 44100)
{
    return sine(330, static_cast<std::size_t>(std::lround(seconds * sampleRate)), sampleRate);
}

Signal beatsOfTone(int beats, double bpm)
{
    return tone(beats * 60 / bpm);
}

// A loop file to write: mp3 when no format is given, with a BPM tag and an acid chunk when they are.
struct TestLoop {
    const char* name;
    Signal sound;
    std::optional<SoundFormat> format;
    std::string bpmTag = {};
    std::optional<std::pair<int, float>> acidBeatsAndTempo = {};

    void write(const std::filesystem::path& path) const
    {
        if (!format) {
            writeMp3(path, sound, bpmTag.empty() ? "-b 192" : "-b 192 --tv TBPM=" + bpmTag);
            return;
        }
        writeSoundFile(path, sound, *format);
        if (!bpmTag.empty())
            writeBpmTag(path, bpmTag);
        if (acidBeatsAndTempo)
            appendAcidChunk(path, acidBeatsAndTempo->first, acidBeatsAndTempo->second);
    }
};

TEST(LoopFileTempoFinder, FindsTheTempoInTheTagsTheNameTheOnsetsOrTheLength)
{
    TemporaryDirectory directory;
    struct Case {
        TestLoop file;
        double bpm;
        int beats;
        TempoSource source;
    };
    using enum SoundFormat;
    // The loops with a tag or a name are of lengths that alone would give another tempo.
    for (const auto& [file, bpm, beats, source] :
        std::initializer_list<Case> {
            { { "acid.wav", tone(3), Wav16, "", std::pair { 4, 80.0f } }, 80, 4, TempoSource::Tag },
            // The acid chunk's beats come before its tempo, which is only what they make of the length: 100
            // BPM would not fit 4 s.
            { { "acid mistimed.wav", tone(4), Wav16, "", std::pair { 6, 100.0f } }, 90, 6, TempoSource::Tag },
            { { "tagged.mp3", tone(2), std::nullopt, "180" }, 180, 6, TempoSource::Tag },
            { { "tagged.flac", tone(4), Flac, "90" }, 90, 6, TempoSource::Tag },
            { { "tagged.ogg", tone(2.5), Vorbis, "144" }, 144, 6, TempoSource::Tag },
            { { "tagged.opus", tone(2, 48000), Opus, "150" }, 150, 5, TempoSource::Tag },
            // A tag a loop editor rounded gives way to the loop's own tempo.
            { { "rounded.flac", beatsOfTone(16, 127.6), Flac, "128" }, 127.6, 16, TempoSource::Tag },
            // The tag comes before the name.
            { { "loop 100bpm.flac", tone(4), Flac, "90" }, 90, 6, TempoSource::Tag },
            // 95 BPM makes 3.17 beats of 2 s: the tag is not this loop's, and its length tells instead.
            { { "mistagged.flac", tone(2), Flac, "95" }, 120, 4, TempoSource::Length },
            { { "drums_90bpm.wav", tone(4), Wav16 }, 90, 6, TempoSource::Name },
            { { "Break 174 BPM.flac", beatsOfTone(8, 174), Flac }, 174, 8, TempoSource::Name },
            { { "two seconds.wav", tone(2), Wav16 }, 120, 4, TempoSource::Length },
            { { "two and a half seconds.wav", tone(2.5), Wav16 }, 96, 4, TempoSource::Length },
            { { "four seconds.wav", tone(4), Wav16 }, 120, 8, TempoSource::Length },
            // Not 4 beats at 75, which the same clicks would also fit.
            { { "clicks.wav", clicks(150, 3.2), Wav16 }, 150, 8, TempoSource::Detected },
            { { "clicks.mp3", clicks(150, 3.2), std::nullopt }, 150, 8, TempoSource::Detected },
            // Four clicks in 3.2 s are four beats at 75: the onsets overrule the length.
            { { "slow clicks.wav", clicks(75, 3.2), Wav16 }, 75, 4, TempoSource::Detected },
        }) {
        SCOPED_TRACE(file.name);
        auto path = directory.path() / file.name;
        file.write(path);
        auto decoded = decodeAudioFile(path.string(), 44100);
        ASSERT_FALSE(decoded.isError()) << decoded.error().message;
        const auto& audio = decoded.value();
        auto tempo = LoopFileTempoFinder().tempoOf(path.string(), audio.left, audio.right, audio.sampleRate);
        EXPECT_NEAR(tempo.bpm, bpm, 0.05);
        EXPECT_EQ(tempo.beats, beats);
        EXPECT_EQ(tempoSourceName(tempo.source), tempoSourceName(source));
    }
}

TEST(LoopFileTempoFinder, ALoopWithNoFramesHasNoBeats)
{
    TemporaryDirectory directory;
    auto tempo
        = LoopFileTempoFinder().tempoOf((directory.path() / "missing 120bpm.wav").string(), {}, {}, 44100);
    EXPECT_EQ(tempo, (LoopTempo { 0, 0, TempoSource::Length }));
}

} // namespace

#pragma once

// Signals for audio tests, the mp3 files made from them with lame, and measurements of what was heard.

#include "tests/support/TemporaryDirectory.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebeat {

// A signal, interleaved when it has more than one channel.
struct Signal {
    unsigned sampleRate = 44100;
    unsigned channels = 2;
    std::vector<float> samples;

    std::size_t frameCount() const { return samples.size() / channels; }
};

Signal sine(double frequency, std::size_t frames, unsigned sampleRate = 44100, unsigned channels = 2,
    float amplitude = 0.5f);
// A steady stereo tone whose first frame is near its peak: a play that begins adds to the first frame it
// sounds on, so that a recording shows where it begins.
Signal toneFromItsPeak(double frequency, std::size_t frames, unsigned sampleRate = 44100);
// Stereo clicks on every beat at `bpm` over `seconds` from the first frame: bursts of a 2 kHz tone that
// die away within about 60 ms, as a drum machine's rim shot would.
Signal clicks(double bpm, double seconds, unsigned sampleRate = 44100);

// Encodes the signal with lame at 192 kbit/s, with lame's tag, so that it decodes gapless.
void writeMp3(const std::filesystem::path&, const Signal&);
// Encodes the signal with lame given these options (for instance "-V 4"), at the signal's own rate.
void writeMp3(const std::filesystem::path&, const Signal&, const std::string& lameOptions);

// The formats that libsndfile writes for the tests of the loop folder's decoding.
enum class SoundFormat {
    Wav16,
    Wav24,
    WavFloat,
    Flac,
    Vorbis,
    Opus,
    Aiff,
};

// Writes the signal (any channel count, interleaved) with libsndfile.
void writeSoundFile(const std::filesystem::path&, const Signal&, SoundFormat);

// Adds a tempo tag to a sound file with TagLib: the BPM comment of FLAC, Ogg Vorbis and Opus, ID3 TBPM in
// mp3.
void writeBpmTag(const std::filesystem::path&, const std::string& bpm);
// Appends an acid chunk, as loop editors write it, to a WAV file that libsndfile wrote (libsndfile reads
// the chunk but cannot write it).
void appendAcidChunk(const std::filesystem::path&, int beats, float bpm);

// The frequency of a pure tone, from the zero crossings of one channel between `fromFrame` and `endFrame`.
double measureFrequency(
    const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame, unsigned sampleRate);
// The same for a recording in which a dropout may fall: the median over twentieths of a second of
// `channel` from `fromFrame`; 0 when less than a quarter of a second is there.
double medianFrequency(const std::vector<float>& channel, std::size_t fromFrame, unsigned sampleRate);
double centsBetween(double frequency, double reference);
double rootMeanSquare(const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame);

} // namespace tilebeat

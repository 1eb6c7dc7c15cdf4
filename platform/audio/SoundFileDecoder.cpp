/*
 * Checks and decodes the files that libsndfile reads. openSoundFile refuses a file without a
 * usable format or length, so the code after it can divide by the rate and size its buffers by the
 * channel count. Decoding folds each block to interleaved stereo, then splits it into two
 * channels, through the resampler only if the rates differ. The file is closed when its owner goes
 * out of scope, on errors as well.
 */
#include "platform/audio/SoundFileDecoder.h"

#include <filesystem>
#include <memory>
#include <sndfile.h>
#include <soxr.h>

namespace tilebeat {

namespace {

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, FileCloser>;

struct OpenSoundFile {
    SoundFile file;
    // Zeroed because sf_open expects an empty format field when it opens a file for reading.
    SF_INFO info {};
};

Error fileError(const std::string& path, const std::string& reason)
{
    return Error { path + ": " + reason };
}

ErrorOr<OpenSoundFile> openSoundFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return fileError(path, "not a file");
    OpenSoundFile opened;
    opened.file.reset(sf_open(path.c_str(), SFM_READ, &opened.info));
    // There is no handle to ask after a failed open; null asks for the library's last such error.
    if (!opened.file)
        return fileError(path, sf_strerror(nullptr));
    if (opened.info.channels <= 0 || opened.info.samplerate <= 0)
        return fileError(path, "no audio format");
    if (opened.info.frames <= 0)
        return fileError(path, "no audio in the file");
    // Integer files read as floats from -1 to 1; float files as they are, so a loud one may pass 1.
    sf_command(opened.file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return opened;
}

// Appends one block of `channels`-channel frames as interleaved stereo. The first two channels are
// left and right; every further one (centre, surround, ...) goes to both sides equally, and each side
// is scaled back so that a full-scale signal in every channel stays at full scale.
void appendAsStereo(std::vector<float>& stereo, const float* frames, std::size_t frameCount, int channels)
{
    // Mono has no second sample to read, and channels - 2 below would be negative.
    if (channels == 1) {
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            stereo.push_back(frames[frame]);
            stereo.push_back(frames[frame]);
        }
        return;
    }
    // For 6 channels sideShare is 2 and scale 1/3: with every sample at 1, shared is 4 and each
    // side gets (1 + 2) / 3 = 1. For stereo the share is 0 and the scale 1, so samples pass
    // unchanged.
    float sideShare = 0.5f * static_cast<float>(channels - 2);
    float scale = 1.0f / (1.0f + sideShare);
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const float* samples = frames + frame * static_cast<std::size_t>(channels);
        float shared = 0;
        for (int channel = 2; channel < channels; ++channel)
            shared += samples[channel];
        stereo.push_back((samples[0] + 0.5f * shared) * scale);
        stereo.push_back((samples[1] + 0.5f * shared) * scale);
    }
}

// Splits interleaved stereo at `fromRate` into the channels of `audio`, converting to its rate.
std::optional<Error> splitAtRate(const std::vector<float>& stereo, unsigned fromRate, DecodedAudio& audio)
{
    std::size_t inputFrames = stereo.size() / 2;
    // Rounds to the nearest frame: 100 frames from 32000 to 44100 are 137.8, and 4426000 / 32000
    // is 138.3, cut to 138.
    auto outputFrames = static_cast<std::size_t>(
        (static_cast<double>(inputFrames) * audio.sampleRate + fromRate / 2) / fromRate);
    audio.left.resize(outputFrames);
    audio.right.resize(outputFrames);
    float* output[] = { audio.left.data(), audio.right.data() };
    // Interleaved in, split out: the converter separates the channels itself, so the input is one
    // array while the output is an array of two pointers.
    auto ioFormat = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_S);
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t framesDone = 0;
    auto error = soxr_oneshot(fromRate, audio.sampleRate, 2, stereo.data(), inputFrames, nullptr, output,
        outputFrames, &framesDone, &ioFormat, &quality, nullptr);
    if (error)
        return Error { std::string("sample rate conversion failed: ") + error };
    // Cuts off what the converter did not fill, which would be heard as silence at the loop's end.
    audio.left.resize(framesDone);
    audio.right.resize(framesDone);
    return std::nullopt;
}

} // namespace

// Opening reads the header but no samples, so damage further into the file shows only in
// decodeSoundFile.
std::optional<Error> checkSoundFile(const std::string& path)
{
    auto opened = openSoundFile(path);
    if (opened.isError())
        return opened.error();
    return std::nullopt;
}

ErrorOr<DecodedAudio> decodeSoundFile(const std::string& path, unsigned sampleRate)
{
    auto opened = openSoundFile(path);
    if (opened.isError())
        return opened.error();
    // These are references into `opened`, which has to live as long as the file is read.
    auto& [file, info] = opened.value();

    std::vector<float> stereo;
    stereo.reserve(2 * static_cast<std::size_t>(info.frames));
    constexpr std::size_t blockFrames = 4096;
    // Sized for whole frames of every channel: 4096 frames of 6 channels take 24576 floats.
    std::vector<float> block(blockFrames * static_cast<std::size_t>(info.channels));
    while (true) {
        // The readf call counts frames and not single samples, in its argument and its result.
        auto read = sf_readf_float(file.get(), block.data(), static_cast<sf_count_t>(blockFrames));
        if (read <= 0)
            break;
        appendAsStereo(stereo, block.data(), static_cast<std::size_t>(read), info.channels);
    }
    // A read that fails can look like the end of the file, so the loop's end alone does not prove
    // that all was read.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return fileError(path, sf_strerror(file.get()));
    // The header can promise frames that the data does not hold.
    if (stereo.empty())
        return fileError(path, "no audio in the file");

    DecodedAudio audio;
    audio.sampleRate = sampleRate;
    // At equal rates the samples skip the converter and are only split, so they stay exactly as
    // read.
    if (auto fileRate = static_cast<unsigned>(info.samplerate); fileRate != sampleRate) {
        if (auto error = splitAtRate(stereo, fileRate, audio))
            return fileError(path, error->message);
        return audio;
    }
    audio.left.reserve(stereo.size() / 2);
    audio.right.reserve(stereo.size() / 2);
    for (std::size_t sample = 0; sample + 1 < stereo.size(); sample += 2) {
        audio.left.push_back(stereo[sample]);
        audio.right.push_back(stereo[sample + 1]);
    }
    return audio;
}

} // namespace tilebeat

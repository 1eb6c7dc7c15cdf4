#include "platform/audio/files/SoundFileDecoder.h"

#include <algorithm>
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

// Splits one block of `channels`-channel frames into left and right. The first two channels are left
// and right; every further one (centre, surround, ...) goes to both sides equally, and each side is
// scaled back so that a full-scale signal in every channel stays at full scale.
void splitIntoStereo(const float* frames, std::size_t frameCount, int channels, float* left, float* right)
{
    if (channels == 1) {
        std::copy_n(frames, frameCount, left);
        std::copy_n(frames, frameCount, right);
        return;
    }
    float scale = 1.0f / (1.0f + 0.5f * static_cast<float>(channels - 2));
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const float* samples = frames + frame * static_cast<std::size_t>(channels);
        float shared = 0;
        for (int channel = 2; channel < channels; ++channel)
            shared += samples[channel];
        left[frame] = (samples[0] + 0.5f * shared) * scale;
        right[frame] = (samples[1] + 0.5f * shared) * scale;
    }
}

struct ResamplerDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

} // namespace

std::optional<Error> checkSoundFile(const std::string& path)
{
    auto opened = openSoundFile(path);
    if (opened.isError())
        return opened.error();
    return std::nullopt;
}

ErrorOr<DecodedAudio> decodeSoundFile(const std::string& path, std::optional<unsigned> rate)
{
    auto opened = openSoundFile(path);
    if (opened.isError())
        return opened.error();
    auto& [file, info] = opened.value();
    auto fileRate = static_cast<unsigned>(info.samplerate);
    auto sampleRate = rate.value_or(fileRate);

    // Block by block, straight into the loop's two arrays: the whole file is never held twice.
    Resampler resampler;
    if (fileRate != sampleRate) {
        auto ioFormat = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        auto quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler.reset(soxr_create(fileRate, sampleRate, 2, &error, &ioFormat, &quality, nullptr));
        if (error)
            return fileError(path, std::string("sample rate conversion failed: ") + error);
    }
    DecodedAudio audio;
    audio.sampleRate = sampleRate;
    // A little room over the converted length, so that the arrays never grow by doubling at the end.
    auto expectedFrames
        = static_cast<std::size_t>(static_cast<double>(info.frames) * sampleRate / fileRate) + 16;
    audio.left.reserve(expectedFrames);
    audio.right.reserve(expectedFrames);

    constexpr std::size_t blockFrames = 4096;
    std::vector<float> block(blockFrames * static_cast<std::size_t>(info.channels));
    std::vector<float> left(blockFrames), right(blockFrames);
    std::size_t outputBlock = blockFrames * sampleRate / fileRate + 64;
    std::vector<float> outLeft(outputBlock), outRight(outputBlock);
    // A block read, or none at the end to flush the resampler; false when the resampler failed.
    auto append = [&](std::size_t frames, bool ending) {
        if (!resampler) {
            audio.left.insert(
                audio.left.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(frames));
            audio.right.insert(
                audio.right.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(frames));
            return true;
        }
        const float* input[] = { left.data(), right.data() };
        float* output[] = { outLeft.data(), outRight.data() };
        std::size_t consumed = 0;
        do {
            std::size_t produced = 0;
            const float* from[] = { input[0] + consumed, input[1] + consumed };
            std::size_t used = 0;
            if (soxr_process(resampler.get(), ending ? nullptr : from, frames - consumed, &used, output,
                    outputBlock, &produced))
                return false;
            consumed += used;
            audio.left.insert(
                audio.left.end(), outLeft.begin(), outLeft.begin() + static_cast<std::ptrdiff_t>(produced));
            audio.right.insert(audio.right.end(), outRight.begin(),
                outRight.begin() + static_cast<std::ptrdiff_t>(produced));
            if (ending && produced == 0)
                return true;
        } while (ending || consumed < frames);
        return true;
    };
    while (true) {
        auto read = sf_readf_float(file.get(), block.data(), static_cast<sf_count_t>(blockFrames));
        if (read <= 0)
            break;
        auto frames = static_cast<std::size_t>(read);
        splitIntoStereo(block.data(), frames, info.channels, left.data(), right.data());
        if (!append(frames, false))
            return fileError(path, "sample rate conversion failed");
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return fileError(path, sf_strerror(file.get()));
    if (resampler && !append(0, true))
        return fileError(path, "sample rate conversion failed");
    if (audio.frameCount() == 0)
        return fileError(path, "no audio in the file");
    return audio;
}

} // namespace tilebeat

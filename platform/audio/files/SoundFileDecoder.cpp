#include "platform/audio/files/SoundFileDecoder.h"

#include "platform/audio/files/FileWarning.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <sndfile.h>
#include <soxr.h>
#include <string_view>

namespace tilebeat {

namespace {

// The most that recordings use: a file that declares more is damaged, and its rate would be converted, or
// its channels read, without limit.
constexpr int highestSampleRate = 768000;
constexpr int mostChannels = 64;
// Frames read, and given out by the rate converter, at a time, whatever the file declares.
constexpr std::size_t blockFrames = 4096;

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
    if (opened.info.channels > mostChannels)
        return fileError(path,
            std::to_string(opened.info.channels) + " channels, more than the " + std::to_string(mostChannels)
                + " taken");
    if (opened.info.samplerate > highestSampleRate)
        return fileError(path,
            "a sample rate of " + std::to_string(opened.info.samplerate) + " Hz, above the 768 kHz taken");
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

// Why a file that held no frames is unreadable.
Error noFrames(const std::string& path, SNDFILE* file)
{
    return fileError(path, sf_error(file) != SF_ERR_NO_ERROR ? sf_strerror(file) : "no audio in the file");
}

// The length the file declares, at the rate it is decoded for, with a little room for the converter's
// rounding; none when it is past anything memory holds. Only a hint: see DecodedAudio::makeRoom.
std::size_t expectedFrames(sf_count_t declared, unsigned fileRate, unsigned sampleRate)
{
    double frames = static_cast<double>(declared) * sampleRate / fileRate + 16;
    return frames < static_cast<double>(std::numeric_limits<std::size_t>::max() / 4)
        ? static_cast<std::size_t>(frames)
        : 0;
}

// Why a file held less than it should, if it did. A FLAC file cut short loses sync in its last frame; an
// Ogg file cut short has lost its last page, which gives its length; others declare a length in their
// header that the frames read fall short of.
std::optional<std::string> shortfall(SNDFILE* file, const SF_INFO& info, sf_count_t framesRead)
{
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        // libsndfile's sentence ("Error : flac decoder lost sync.") as a clause.
        std::string_view reason = sf_strerror(file);
        if (reason.starts_with("Error : "))
            reason.remove_prefix(8);
        if (reason.ends_with('.'))
            reason.remove_suffix(1);
        return "cut short or damaged (" + std::string(reason) + ")";
    }
    if (info.frames == SF_COUNT_MAX) {
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
            return "cut short (its last Ogg page is missing)";
        // A FLAC file written to a pipe has no length in its header.
        return std::nullopt;
    }
    if (info.frames != framesRead)
        return "its header gives " + std::to_string(info.frames) + " frames";
    return std::nullopt;
}

} // namespace

std::optional<Error> checkSoundFile(const std::string& path)
{
    auto opened = openSoundFile(path);
    if (opened.isError())
        return opened.error();
    // A file may declare frames and hold none, as an Ogg file cut short inside its first page does.
    auto& [file, info] = opened.value();
    std::vector<float> frame(static_cast<std::size_t>(info.channels));
    if (sf_readf_float(file.get(), frame.data(), 1) != 1)
        return noFrames(path, file.get());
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
    auto expected = expectedFrames(info.frames, fileRate, sampleRate);
    auto keep
        = [&](const std::vector<float>& blockLeft, const std::vector<float>& blockRight, std::size_t frames) {
              audio.makeRoom(frames, expected);
              auto end = static_cast<std::ptrdiff_t>(frames);
              audio.left.insert(audio.left.end(), blockLeft.begin(), blockLeft.begin() + end);
              audio.right.insert(audio.right.end(), blockRight.begin(), blockRight.begin() + end);
          };

    std::vector<float> block(blockFrames * static_cast<std::size_t>(info.channels));
    std::vector<float> left(blockFrames), right(blockFrames);
    // A block at a time however far the rate is raised: from 1 Hz, one frame read makes thousands.
    std::vector<float> outLeft(blockFrames), outRight(blockFrames);
    // A block read, or none at the end to flush the resampler; false when the resampler failed.
    auto append = [&](std::size_t frames, bool ending) {
        if (!resampler) {
            keep(left, right, frames);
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
                    blockFrames, &produced))
                return false;
            consumed += used;
            keep(outLeft, outRight, produced);
            if (ending && produced == 0)
                return true;
        } while (ending || consumed < frames);
        return true;
    };
    sf_count_t framesRead = 0;
    while (true) {
        auto read = sf_readf_float(file.get(), block.data(), static_cast<sf_count_t>(blockFrames));
        if (read <= 0)
            break;
        framesRead += read;
        auto frames = static_cast<std::size_t>(read);
        splitIntoStereo(block.data(), frames, info.channels, left.data(), right.data());
        if (!append(frames, false))
            return fileError(path, "sample rate conversion failed");
    }
    // What a file cut short or damaged holds before that still plays.
    if (framesRead == 0)
        return noFrames(path, file.get());
    if (resampler && !append(0, true))
        return fileError(path, "sample rate conversion failed");
    if (audio.frameCount() == 0)
        return fileError(path, "no audio in the file");
    if (auto why = shortfall(file.get(), info, framesRead))
        warnAboutFile(path, *why + "; plays the " + std::to_string(framesRead) + " frames it holds");
    return audio;
}

} // namespace tilebeat

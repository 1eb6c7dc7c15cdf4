/*
 * Checks and decodes mp3 files through mpg123. Both public functions start from openMp3, which
 * fixes the output to interleaved float stereo at the file's own rate. Decoding then reads block
 * by block, splits the samples into two channels and, if the caller wants another rate, resamples
 * the whole result at the end. Every error is returned with the path in front.
 */
#include "platform/audio/Mp3Decoder.h"

#include <filesystem>
#include <memory>
#include <mpg123.h>
#include <soxr.h>

namespace tilebeat {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const
    {
        // unique_ptr calls this only for a handle that is not null, so each early return in
        // openMp3 frees the decoder, whether or not a file was opened.
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Mp3Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

struct OpenMp3 {
    Mp3Handle handle;
    long sampleRate = 0;
};

Error fileError(const std::string& path, const std::string& reason)
{
    return Error { path + ": " + reason };
}

// Opens the file for decoding to float stereo at its own rate.
ErrorOr<OpenMp3> openMp3(const std::string& path)
{
    std::error_code error;
    // With an error code passed in, a missing or unreadable path gives false here instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return fileError(path, "not a file");

    int status = MPG123_OK;
    Mp3Handle handle(mpg123_new(nullptr, &status));
    if (!handle)
        return fileError(path, "cannot start the mp3 decoder");
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_FORCE_STEREO | MPG123_QUIET, 0);
    // Random bytes hold an mp3 frame header now and then; a real file needs no search for its first one.
    mpg123_param(handle.get(), MPG123_RESYNC_LIMIT, 0, 0);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK)
        return fileError(path, "cannot open");

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // This reads as far as the first frame, so it is where a file of another kind shows itself.
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return fileError(path, "not an mp3 file");
    // Clearing the list and allowing a single format keeps the decoder to this rate and to stereo
    // floats. The pairwise split in decodeMp3 relies on that.
    mpg123_format_none(handle.get());
    if (mpg123_format(handle.get(), rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return fileError(path, "unsupported mp3 format");
    return OpenMp3 { std::move(handle), rate };
}

// Converts both channels in place, split as they are held.
std::optional<Error> convertRate(DecodedAudio& audio, unsigned fromRate)
{
    std::size_t inputFrames = audio.frameCount();
    // Adding half the divisor rounds to the nearest frame: 1000 frames from 48000 to 44100 are
    // 918.75, and (44100000 + 24000) / 48000 is 919.25, cut to 919.
    auto outputFrames = static_cast<std::size_t>(
        (static_cast<double>(inputFrames) * audio.sampleRate + fromRate / 2) / fromRate);
    std::vector<float> left(outputFrames);
    std::vector<float> right(outputFrames);
    const float* input[] = { audio.left.data(), audio.right.data() };
    float* output[] = { left.data(), right.data() };
    auto ioFormat = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t framesDone = 0;
    auto error = soxr_oneshot(fromRate, audio.sampleRate, 2, input, inputFrames, nullptr, output,
        outputFrames, &framesDone, &ioFormat, &quality, nullptr);
    if (error)
        return Error { std::string("sample rate conversion failed: ") + error };
    // The converter may write fewer frames than there is room for, and the rest would play as
    // silence. `audio` is changed only from here on, so a failed conversion leaves it as it was.
    left.resize(framesDone);
    right.resize(framesDone);
    audio.left = std::move(left);
    audio.right = std::move(right);
    return std::nullopt;
}

} // namespace

std::optional<Error> checkMp3(const std::string& path)
{
    auto mp3 = openMp3(path);
    if (mp3.isError())
        return mp3.error();
    auto* handle = mp3.value().handle.get();

    // Read before the scan, together with the length it speaks for, because the scan replaces that
    // length with the one counted from the frames.
    long accurate = 0;
    mpg123_getstate(handle, MPG123_ACCURATE, &accurate, nullptr);
    off_t promised = mpg123_length(handle);
    if (mpg123_scan(handle) != MPG123_OK)
        return fileError(path, "unreadable mp3 frames");
    off_t found = mpg123_length(handle);
    // Covers both an empty stream and the negative value that stands for an unknown length.
    if (found <= 0)
        return fileError(path, "no audio in the file");
    // A length that was not accurate to begin with is an estimate, and a difference from it proves
    // nothing.
    if (accurate && promised != found)
        return fileError(path, "truncated");
    return std::nullopt;
}

ErrorOr<DecodedAudio> decodeMp3(const std::string& path, unsigned sampleRate)
{
    auto mp3 = openMp3(path);
    if (mp3.isError())
        return mp3.error();
    auto* handle = mp3.value().handle.get();

    DecodedAudio audio;
    audio.sampleRate = sampleRate;
    // Straight into one array a channel: the whole file in one more layout would double the memory
    // that decoding takes at its peak, and the allocator keeps much of it afterwards.
    if (off_t length = mpg123_length(handle); length > 0) {
        // Only a hint for the allocator: push_back below still grows the arrays if more frames
        // come.
        audio.left.reserve(static_cast<std::size_t>(length));
        audio.right.reserve(static_cast<std::size_t>(length));
    }
    // mpg123_outblock counts bytes, while the block holds floats.
    std::vector<float> block(mpg123_outblock(handle) / sizeof(float));
    while (true) {
        std::size_t bytes = 0;
        int status = mpg123_read(handle, block.data(), block.size() * sizeof(float), &bytes);
        // The samples are taken before the status is looked at, since a read that ends the file
        // can still bring some. 16 bytes are 4 floats, so 2 frames.
        for (std::size_t sample = 0; sample + 1 < bytes / sizeof(float); sample += 2) {
            audio.left.push_back(block[sample]);
            audio.right.push_back(block[sample + 1]);
        }
        if (status == MPG123_DONE)
            break;
        // MPG123_NEW_FORMAT is a notice and not a failure, so reading goes on after it.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            return fileError(path, mpg123_strerror(handle));
    }

    if (auto fileRate = static_cast<unsigned>(mp3.value().sampleRate); fileRate != sampleRate) {
        if (auto error = convertRate(audio, fileRate))
            return fileError(path, error->message);
    }
    return audio;
}

} // namespace tilebeat

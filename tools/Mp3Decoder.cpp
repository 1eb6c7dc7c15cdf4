/*
 * Decodes a whole mp3 file into memory with libmpg123. The output formats are set before the file
 * is opened, the format found is read next, and then blocks are appended until the end of the
 * stream. A failure on the way discards what was decoded so far.
 */
#include "tools/Mp3Decoder.h"

#include <memory>
#include <mpg123.h>

namespace tilebeat {

std::optional<DecodedMp3> decodeMp3(const std::string& path)
{
    // The deleter frees the handle on the early returns too.
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(
        mpg123_new(nullptr, nullptr), mpg123_delete);
    if (!handle)
        return std::nullopt;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the default formats, so that only the float ones added below can be chosen.
    mpg123_format_none(handle.get());
    // Any rate and channel count, so that the caller sees what the file really holds.
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK)
        return std::nullopt;

    DecodedMp3 audio;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &audio.sampleRate, &audio.channelCount, &encoding) != MPG123_OK)
        return std::nullopt;
    std::vector<float> block(8192);
    for (;;) {
        std::size_t bytes = 0;
        int result = mpg123_read(handle.get(), block.data(), block.size() * sizeof(float), &bytes);
        // Samples are kept before the result is looked at, because a call that reports the end or
        // a new format may also deliver data. The byte count becomes a float count: 32768 bytes
        // are 8192 samples.
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + bytes / sizeof(float));
        if (result == MPG123_DONE)
            break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            return std::nullopt;
    }
    mpg123_close(handle.get());
    return audio;
}

} // namespace tilebeat

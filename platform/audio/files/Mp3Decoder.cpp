#include "platform/audio/files/Mp3Decoder.h"

#include "platform/audio/files/FileWarning.h"
#include "platform/audio/files/SampleRateConversion.h"

#include <filesystem>
#include <mpg123.h>
#include <optional>

namespace tilebeat {

namespace {

// What the `mpg123` command skips at most to find the next frame after a damaged one.
constexpr long resyncLimit = 1024;

Error fileError(const std::string& path, const std::string& reason)
{
    return Error { path + ": " + reason };
}

} // namespace

struct OpenMp3::Stream {
    ~Stream()
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }

    std::string path;
    mpg123_handle* handle = nullptr;
    unsigned sampleRate = 0;
    // The length lame's tag gives, when the file has one.
    std::optional<std::size_t> taggedFrames;
};

OpenMp3::OpenMp3(std::unique_ptr<Stream> stream)
    : m_stream(std::move(stream))
{
}

OpenMp3::OpenMp3(OpenMp3&&) noexcept = default;
OpenMp3& OpenMp3::operator=(OpenMp3&&) noexcept = default;
OpenMp3::~OpenMp3() = default;

ErrorOr<OpenMp3> OpenMp3::open(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return fileError(path, "not a file");

    auto stream = std::make_unique<Stream>();
    stream->path = path;
    int status = MPG123_OK;
    stream->handle = mpg123_new(nullptr, &status);
    if (!stream->handle)
        return fileError(path, "cannot start the mp3 decoder");
    auto* handle = stream->handle;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_FORCE_STEREO | MPG123_QUIET, 0);
    // Random bytes hold an mp3 frame header now and then; a real file needs no search for its first one.
    mpg123_param(handle, MPG123_RESYNC_LIMIT, 0, 0);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK)
        return fileError(path, "cannot open");

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return fileError(path, "not an mp3 file");
    mpg123_format_none(handle);
    if (mpg123_format(handle, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return fileError(path, "unsupported mp3 format");
    mpg123_param(handle, MPG123_RESYNC_LIMIT, resyncLimit, 0);
    stream->sampleRate = static_cast<unsigned>(rate);

    long encoderDelay = -1;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &encoderDelay, nullptr);
    if (off_t length = mpg123_length(handle); encoderDelay >= 0 && length >= 0)
        stream->taggedFrames = static_cast<std::size_t>(length);
    return OpenMp3(std::move(stream));
}

const std::string& OpenMp3::path() const
{
    return m_stream->path;
}

ErrorOr<DecodedAudio> OpenMp3::decode()
{
    auto* handle = m_stream->handle;
    const auto& path = m_stream->path;
    DecodedAudio audio { m_stream->sampleRate, {}, {} };
    // Straight into one array a channel: the whole file in one more layout would double the memory
    // that decoding takes at its peak, and the allocator keeps much of it afterwards. The length comes
    // from the lame tag, or from the file's size, and is only a hint.
    off_t length = mpg123_length(handle);
    auto expectedFrames = length > 0 ? static_cast<std::size_t>(length) : 0;
    std::vector<float> block(mpg123_outblock(handle) / sizeof(float));
    while (true) {
        std::size_t bytes = 0;
        int status = mpg123_read(handle, block.data(), block.size() * sizeof(float), &bytes);
        audio.makeRoom(bytes / sizeof(float) / 2, expectedFrames);
        for (std::size_t sample = 0; sample + 1 < bytes / sizeof(float); sample += 2) {
            audio.left.push_back(block[sample]);
            audio.right.push_back(block[sample + 1]);
        }
        if (status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            return fileError(path, std::string("cannot decode: ") + mpg123_strerror(handle));
    }
    if (audio.frameCount() == 0)
        return fileError(path, "no audio in the file");

    long joined = 0;
    mpg123_getstate(handle, MPG123_FRANKENSTEIN, &joined, nullptr);
    auto frames = std::to_string(audio.frameCount());
    if (joined)
        warnAboutFile(
            path, "several mp3 files joined into one; decoded one after the other, " + frames + " frames");
    else if (auto tagged = m_stream->taggedFrames; tagged && *tagged != audio.frameCount())
        warnAboutFile(path,
            "its lame tag gives " + std::to_string(*tagged) + " frames, its mp3 frames hold " + frames
                + "; decoded as they are");
    return audio;
}

ErrorOr<DecodedAudio> decodeMp3(OpenMp3& mp3, unsigned sampleRate)
{
    auto decoded = mp3.decode();
    if (decoded.isError() || decoded.value().sampleRate == sampleRate)
        return decoded;
    auto converted = convertSampleRate(decoded.value(), sampleRate);
    if (converted.isError())
        return fileError(mp3.path(), converted.error().message);
    return converted;
}

ErrorOr<DecodedAudio> decodeMp3(const std::string& path, unsigned sampleRate)
{
    auto mp3 = OpenMp3::open(path);
    if (mp3.isError())
        return mp3.error();
    return decodeMp3(mp3.value(), sampleRate);
}

} // namespace tilebeat

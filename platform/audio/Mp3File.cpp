#include "platform/audio/Mp3File.h"

#include "platform/audio/AudioFileDecoding.h"

#include <cstdio>
#include <filesystem>

namespace tilebeat {

namespace {

// What a file holds, as far as its size and last change tell.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path)
{
    std::error_code error;
    FileStamp stamp { std::filesystem::file_size(path, error), {} };
    if (error)
        return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return stamp;
}

// Decodes the file again, if it still holds what was decoded when it was opened.
LoopAudio::DecodingAgain decodingAgain(const std::string& path, std::optional<FileStamp> stamp)
{
    return [path, stamp](unsigned sampleRate) -> std::optional<DecodedAudio> {
        if (stamp && stampOf(path) == stamp) {
            if (auto decoding = openAudioFile(path); !decoding.isError()) {
                if (auto decoded = decoding.value()(sampleRate); !decoded.isError())
                    return std::move(decoded.value());
            }
        }
        // From a decode thread, where the main thread's log is not to be used.
        std::fputs(("tilebeat: " + path
                       + ": no longer what was loaded; converted for the new rate from "
                         "its frames at the old one\n")
                       .c_str(),
            stderr);
        return std::nullopt;
    };
}

} // namespace

ErrorOr<std::shared_ptr<AudioFile>> Mp3File::open(const Url& url, unsigned sampleRate)
{
    // Taken before the file is read, so that a change while it is decoded shows later.
    auto stamp = stampOf(url.path());
    auto decoding = openAudioFile(url.path());
    if (decoding.isError())
        return decoding.error();
    // Decoded while it is open, and closed when this returns.
    return std::shared_ptr<AudioFile>(
        new Mp3File(LoopAudio(decoding.value()(sampleRate), sampleRate, decodingAgain(url.path(), stamp))));
}

} // namespace tilebeat

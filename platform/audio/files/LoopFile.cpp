#include "platform/audio/files/LoopFile.h"

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/core/FileStamp.h"

#include <cstdio>

namespace tilebeat {

namespace {

// Decodes the file again, if it still holds what was decoded when it was opened.
LoopAudio::DecodingAgain decodingAgain(const std::string& path, FileStamp stamp)
{
    return [path, stamp](unsigned sampleRate) -> std::optional<DecodedAudio> {
        if (stamp.isKnown() && stampOf(path) == stamp) {
            if (auto decoded = decodeAudioFile(path, sampleRate); !decoded.isError())
                return std::move(decoded.value());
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

ErrorOr<std::shared_ptr<AudioFile>> LoopFile::open(const Url& url, unsigned sampleRate)
{
    // Taken before the file is read, so that a change while it is decoded shows later.
    auto stamp = stampOf(url.path());
    auto decoding = openAudioFile(url.path());
    if (decoding.isError())
        return decoding.error();
    // Decoded while it is open, and closed when this returns.
    return std::shared_ptr<AudioFile>(
        new LoopFile(LoopAudio(decoding.value()(sampleRate), sampleRate, decodingAgain(url.path(), stamp))));
}

} // namespace tilebeat

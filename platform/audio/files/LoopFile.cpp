#include "platform/audio/files/LoopFile.h"

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/audio/files/FileWarning.h"
#include "platform/core/FileStamp.h"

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
        warnAboutFile(
            path, "no longer what was loaded; converted for the new rate from its frames at the old one");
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
    auto decoded = decoding.value()(sampleRate);
    if (decoded.isError())
        return decoded.error();
    return std::shared_ptr<AudioFile>(
        new LoopFile(LoopAudio(std::move(decoded.value()), sampleRate, decodingAgain(url.path(), stamp))));
}

} // namespace tilebeat

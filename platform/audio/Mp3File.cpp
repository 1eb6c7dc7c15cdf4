/*
 * Opens the url's path as a loop file: failing to open is reported here, failing to decode only
 * later, through the frames.
 */
#include "platform/audio/Mp3File.h"

#include "platform/audio/AudioFileDecoding.h"

namespace tilebeat {

ErrorOr<std::shared_ptr<AudioFile>> Mp3File::open(const Url& url, unsigned sampleRate)
{
    auto decoding = openAudioFile(url.path());
    if (decoding.isError())
        return decoding.error();
    return std::shared_ptr<AudioFile>(new Mp3File(LoopAudio(std::move(decoding.value()), sampleRate)));
}

} // namespace tilebeat

#include "platform/audio/Mp3File.h"

#include "platform/audio/AudioFileDecoding.h"

namespace tilebeat {

ErrorOr<std::shared_ptr<AudioFile>> Mp3File::open(const Url& url, unsigned sampleRate)
{
    auto decoding = openAudioFile(url.path());
    if (decoding.isError())
        return decoding.error();
    // Decoded while it is open, and closed when this returns.
    return std::shared_ptr<AudioFile>(new Mp3File(LoopAudio(decoding.value()(), sampleRate)));
}

} // namespace tilebeat

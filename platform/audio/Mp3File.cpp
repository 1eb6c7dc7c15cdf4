#include "platform/audio/Mp3File.h"

#include "platform/audio/Mp3Decoder.h"

namespace tilebeat {

ErrorOr<std::shared_ptr<AudioFile>> Mp3File::open(const Url& url, unsigned sampleRate)
{
    auto mp3 = OpenMp3::open(url.path());
    if (mp3.isError())
        return mp3.error();
    auto opened = std::make_shared<OpenMp3>(std::move(mp3.value()));
    return std::shared_ptr<AudioFile>(
        new Mp3File(LoopAudio([opened] { return opened->decode(); }, sampleRate)));
}

} // namespace tilebeat

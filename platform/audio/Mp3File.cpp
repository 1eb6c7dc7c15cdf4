#include "platform/audio/Mp3File.h"

#include "platform/audio/AudioFileDecoding.h"
#include "platform/audio/DecodeQueue.h"

namespace tilebeat {

ErrorOr<std::shared_ptr<AudioFile>> Mp3File::open(const Url& url, unsigned sampleRate)
{
    if (auto error = checkAudioFile(url.path()))
        return *error;
    auto decoding
        = std::make_shared<std::packaged_task<std::shared_ptr<const DecodedAudio>()>>([url, sampleRate] {
              auto decoded = decodeAudioFile(url.path(), sampleRate);
              if (decoded.isError())
                  return std::make_shared<const DecodedAudio>(DecodedAudio { sampleRate, {}, {} });
              return std::make_shared<const DecodedAudio>(std::move(decoded.value()));
          });
    std::shared_future<std::shared_ptr<const DecodedAudio>> audio = decoding->get_future().share();
    DecodeQueue::the().add([decoding] { (*decoding)(); });
    return std::shared_ptr<AudioFile>(new Mp3File(std::move(audio)));
}

} // namespace tilebeat

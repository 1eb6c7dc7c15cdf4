#pragma once

#include "platform/audio/DecodedAudio.h"
#include "platform/sound/AudioGraph.h"

#include <future>
#include <memory>

namespace tilebeat {

// A loop file open for reading (mp3, or any format of the decoding dispatch): checked when opened,
// then decoded whole on the decode queue.
class Mp3File final : public AudioFile {
public:
    static ErrorOr<std::shared_ptr<AudioFile>> open(const Url&, unsigned sampleRate);

    // Waits for the decoding to finish. A file that cannot be decoded after all gives no frames.
    std::shared_ptr<const DecodedAudio> audio() const { return m_audio.get(); }

private:
    explicit Mp3File(std::shared_future<std::shared_ptr<const DecodedAudio>> audio)
        : m_audio(std::move(audio))
    {
    }

    std::shared_future<std::shared_ptr<const DecodedAudio>> m_audio;
};

} // namespace tilebeat

#pragma once

#include "platform/audio/files/LoopAudio.h"
#include "platform/sound/AudioGraph.h"

#include <memory>

namespace tilebeat {

// A loop file (mp3, or any format the decoding dispatch takes), checked and decoded whole for the output's
// rate when it is opened, on the thread that opens it; decoded again for a later rate. A file that yields no
// frames does not open: its loop is unreadable.
class LoopFile final : public AudioFile {
public:
    static ErrorOr<std::shared_ptr<AudioFile>> open(const Url&, unsigned sampleRate);

    LoopAudio& loopAudio() { return m_audio; }

private:
    explicit LoopFile(LoopAudio audio)
        : m_audio(std::move(audio))
    {
    }

    LoopAudio m_audio;
};

} // namespace tilebeat

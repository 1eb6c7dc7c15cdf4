#pragma once

#include "platform/audio/DecodeJob.h"
#include "platform/audio/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <memory>

namespace tilebeat {

// A loop's frames at the output's rate. The loop is decoded once, at its file's own rate, when its file is
// opened; each new rate the output asks for is converted from that decoding on the decode queue, so that a
// bank of loops converts in parallel.
class LoopAudio {
public:
    using Frames = ErrorOr<std::shared_ptr<const DecodedAudio>>;

    // Takes the decoded loop, or why it could not be decoded, and starts converting it for `sampleRate`.
    LoopAudio(ErrorOr<DecodedAudio> decoded, unsigned sampleRate);

    // Starts converting for `sampleRate`, unless these frames are for it already. The frames for the old
    // rate go: call it only while nothing reads them.
    void convertFor(unsigned sampleRate);
    unsigned sampleRate() const { return m_sampleRate; }

    // The frames for the rate last asked for, or why there are none. Waits for them, or converts them on
    // this thread when no worker has started on them yet.
    const Frames& frames() { return m_converted->result(); }
    // Never waits: the frames once they are ready, else null (also when decoding failed).
    const DecodedAudio* readyFrames() const;

private:
    Frames m_decoded;
    std::shared_ptr<DecodeJob<Frames>> m_converted;
    unsigned m_sampleRate = 0;
};

} // namespace tilebeat

#pragma once

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"
#include "platform/pool/DecodeJob.h"

#include <functional>
#include <memory>
#include <optional>

namespace tilebeat {

// A loop's frames at the output's rate, and only those: for each new rate the output asks for, its file is
// decoded again, on the worker pool so that a bank of loops converts in parallel. A file that no longer
// holds what was decoded first has the frames held converted instead.
class LoopAudio {
public:
    using Frames = ErrorOr<std::shared_ptr<const DecodedAudio>>;
    // The file decoded again for a sample rate; nothing when it no longer holds what was decoded first.
    using DecodingAgain = std::function<std::optional<DecodedAudio>(unsigned sampleRate)>;

    // Takes the loop decoded for `sampleRate`.
    LoopAudio(DecodedAudio frames, unsigned sampleRate, DecodingAgain decodeAgain);

    // Starts converting for `sampleRate`, unless these frames are for it already. The frames for the old
    // rate go: call it only while nothing reads them.
    void convertFor(unsigned sampleRate);
    unsigned sampleRate() const { return m_sampleRate; }

    // The frames for the rate last asked for, or why converting them failed. Waits for them, or converts them
    // on this thread when no worker has started on them yet.
    const Frames& frames() { return m_frames->result(); }
    // Never waits: the frames once they are ready, else null (also when decoding failed).
    const DecodedAudio* readyFrames() const;

private:
    DecodingAgain m_decodeAgain;
    std::shared_ptr<DecodeJob<Frames>> m_frames;
    unsigned m_sampleRate;
};

} // namespace tilebeat

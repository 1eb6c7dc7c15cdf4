#pragma once

// The PipeWire output: a playback stream of the PipeWire daemon, on a thread loop of its own, in float
// stereo at the rate the daemon's graph ran at when the output was opened (PipeWire converts it,
// should the graph come back at another). The stream asks the graph for the
// audio session's preferred buffer as its latency, and the desktop's mixer shows it as tilebeat's music.
// When the daemon goes away the stream is lost; the base watches for the daemon's socket to answer again.

#include "platform/audio/engine/OutputDriver.h"
#include "platform/core/ErrorOr.h"

#include <memory>

namespace tilebeat {

class PipeWireOutput final : public OutputDriver {
public:
    // Fails at once when no PipeWire daemon answers.
    static ErrorOr<std::unique_ptr<OutputDriver>> open();
    ~PipeWireOutput() override;

    std::string name() const override { return "PipeWire"; }
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;

    // The stream and the loop that runs it, while started.
    struct Stream;

private:
    explicit PipeWireOutput(unsigned sampleRate);

    unsigned m_sampleRate;
    unsigned m_periodFrames = 0;
    std::unique_ptr<Stream> m_stream;
};

} // namespace tilebeat

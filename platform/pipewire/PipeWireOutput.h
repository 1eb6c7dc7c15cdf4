#pragma once

// The PipeWire output: a playback stream of the PipeWire daemon, on a thread loop of its own, in float
// stereo at the rate the daemon's graph ran at when the output was opened (PipeWire converts it,
// should the graph come back at another). The stream runs at the graph's quantum, and asks for the audio
// session's preferred buffer as its latency only when that is shorter; the desktop's mixer shows it as
// tilebeat's music. The stream's node takes the client's name, and the MIDI node the name with "-midi";
// the session manager links the stream to the default sink unless the client's ports are left alone.
// When the daemon goes away the stream is lost; the base watches for the daemon's socket to answer again.

#include "platform/audio/engine/OutputDriver.h"
#include "platform/core/ErrorOr.h"
#include "platform/sound/OutputClient.h"

#include <atomic>
#include <memory>

namespace tilebeat {

class PipeWireOutput final : public OutputDriver {
public:
    // Fails at once when no PipeWire daemon answers.
    static ErrorOr<std::unique_ptr<OutputDriver>> open(const OutputClient&);
    ~PipeWireOutput() override;

    std::string name() const override { return "PipeWire"; }
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    // The delay PipeWire reports from the stream to the device, and what its resampler holds.
    std::uint32_t latencyFrames() const noexcept override { return m_latencyFrames.load(); }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;

    // The stream and the loop that runs it, while started.
    struct Stream;

private:
    PipeWireOutput(unsigned sampleRate, OutputClient);

    unsigned m_sampleRate;
    OutputClient m_client;
    unsigned m_periodFrames = 0;
    std::unique_ptr<Stream> m_stream;
    std::atomic<std::uint32_t> m_latencyFrames = 0;
};

} // namespace tilebeat

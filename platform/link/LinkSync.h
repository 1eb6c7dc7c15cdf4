#pragma once

// An Ableton Link session as the loops' sync source: its tempo, its beat grid with a bar of
// `beatsPerBar` beats (Link's quantum), and optionally its start and stop. Link is on from construction
// to destruction. The grid and `following` need at least one peer: alone, tilebeat keeps its loops'
// own grid, and the session keeps the last tempo heard until a peer comes (back).

#include "platform/sound/SyncSource.h"

#include <cstdint>
#include <memory>

namespace tilebeat {

class LinkSync final : public SyncSource {
public:
    LinkSync(double beatsPerMinute, unsigned beatsPerBar);
    ~LinkSync() override;

    LinkSync(const LinkSync&) = delete;
    LinkSync& operator=(const LinkSync&) = delete;

    // The beat when the cycle's first frame leaves the speaker, the output's latency after the cycle's
    // start: the sound server's own time of that start where the output tells it, else a fit of the
    // cycles' frame counts to the times they are rendered at over the last few hundred. Audio thread.
    std::optional<BeatPosition> position(const CycleTiming&) noexcept override;

    Status status() const override;
    std::optional<double> beat() const override;
    // The session's tempo from now on, for every peer.
    void requestTempo(double beatsPerMinute) override;
    // Told on the main thread, while start and stop are shared.
    void setTransportHandler(std::function<void(bool rolling)>) override;

    // Whether peers' starts and stops reach the transport handler, and tilebeat's reach the peers.
    void shareStartStop(bool share);
    // Told to the peers while start and stop are shared.
    void announceTransport(bool playing) override;

    // Link's clock, in microseconds (CLOCK_MONOTONIC_RAW), as host times are counted.
    static std::int64_t hostMicros();

    struct Session;

private:
    std::shared_ptr<Session> m_session;
};

} // namespace tilebeat

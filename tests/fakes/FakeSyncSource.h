#pragma once

#include "platform/sound/SyncSource.h"

#include <vector>

namespace tilebeat {

// A sync source whose status the test sets. Like Link, a requested tempo becomes the source's tempo;
// the grid follows the status.
struct FakeSyncSource final : SyncSource {
    ~FakeSyncSource() override
    {
        if (destroyed)
            *destroyed = true;
    }

    std::optional<BeatPosition> position(const CycleTiming&) noexcept override
    {
        if (!current.following)
            return std::nullopt;
        return BeatPosition { now.value_or(0), 0 };
    }
    Status status() const override { return current; }
    std::optional<double> beat() const override { return current.following ? now : std::nullopt; }
    void requestTempo(double beatsPerMinute) override
    {
        requested.push_back(beatsPerMinute);
        current.tempo = beatsPerMinute;
    }
    void setTransportHandler(std::function<void(bool rolling)> handler) override
    {
        transport = std::move(handler);
    }
    void announceTransport(bool playing) override { told.push_back(playing); }

    Status current;
    // The beat while the source follows.
    std::optional<double> now;
    std::vector<double> requested;
    std::function<void(bool rolling)> transport;
    std::vector<bool> told;
    // Set when the source goes.
    bool* destroyed = nullptr;
};

} // namespace tilebeat

#pragma once

#include "platform/sound/BeatSource.h"

#include <functional>
#include <optional>

namespace tilebeat {

// A tempo and beat grid shared with other programs or machines (Link, the JACK transport, MIDI clock),
// as the loops follow it. The audio thread reads its grid (`BeatSource`); everything else is main thread.
class SyncSource : public BeatSource {
public:
    struct Status {
        // The source gives a grid now; false before it is found and after it is lost.
        bool following = false;
        // The source's tempo in beats per minute, or the last one heard while it is lost.
        std::optional<double> tempo;
        // Other peers of a Link session; none for sources without peers.
        std::optional<int> peers;
    };

    // Polled by the window and the loops a few dozen times a second.
    virtual Status status() const = 0;
    // The beat on the source's grid now (bar lines on whole multiples of the beats per bar), for the
    // window's beat indicator; none without a grid, or from a source that does not tell it.
    virtual std::optional<double> beat() const { return std::nullopt; }
    // A tempo move from the slider, MIDI or the media keys: a source that takes tempo changes (Link, or
    // one that tilebeat leads) passes it on; one that tilebeat only follows ignores it.
    virtual void requestTempo(double beatsPerMinute) = 0;
    // Told when the source's transport starts (true) or stops (false), where it has one.
    virtual void setTransportHandler(std::function<void(bool rolling)>) = 0;
    // tilebeat's own transport started (a loop began to play) or stopped (every loop stopped): a source
    // that tilebeat leads, or whose peers share start and stop (Link), passes it on; others ignore it.
    virtual void announceTransport(bool /*rolling*/) { }
};

} // namespace tilebeat

#pragma once

// The JACK transport as a sync source: the bars, beats and tempo of the transport's timebase master (a
// DAW), read in every cycle of the process callback rather than predicted from the tempo, so that the
// grid's lines are the master's own. The grid is there while the transport rolls with a master's bars
// and beats, and while tilebeat plays through JACK: the position is read in JACK's process callback.
// A master that quits leaves the last tempo, said once on standard error; a master that comes back is
// followed again.
// Leading, tilebeat becomes the timebase master while there is none and writes bars, beats and tempo
// from the session tempo, so that DAWs follow it; while another master leads, tempo moves are ignored.

#include "platform/jack/JackClient.h"
#include "platform/sound/BeatSnapshot.h"
#include "platform/sound/SyncSource.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tilebeat {

class JackTransportSync final : public SyncSource, private JackTransportFollower {
public:
    struct Options {
        // Become the timebase master while there is none.
        bool lead = false;
        // The bars and the tempo tilebeat writes when it leads, until a tempo is asked for.
        unsigned beatsPerBar = 4;
        double tempo = 120;
    };

    explicit JackTransportSync(Options);
    ~JackTransportSync() override;
    JackTransportSync(const JackTransportSync&) = delete;
    JackTransportSync& operator=(const JackTransportSync&) = delete;

    // The beat at the cycle's first frame, on JACK's process thread (none elsewhere). Every client of the
    // server renders this cycle's frames now and its sound leaves the speaker with tilebeat's, so the
    // output's latency changes nothing.
    std::optional<BeatPosition> position(const CycleTiming&) noexcept override;
    // Also the main thread's watch: it says once that the master has gone, and offers to lead then.
    Status status() const override;
    // While the transport rolls with bars and beats, as the latest cycle read them.
    std::optional<double> beat() const override { return m_beats.beat(); }
    void requestTempo(double beatsPerMinute) override;
    // The transport's starts and stops already reach the loops through the inter-app service, which
    // starts the loop on the transport's first rolling frame: telling them here too would play it twice.
    void setTransportHandler(std::function<void(bool rolling)>) override { }

private:
    // The status is what the client's latest cycles read.
    void read(const JackTransportCycle&) noexcept override;
    void writePosition(jack_position_t&, jack_nframes_t frame, bool moved) noexcept override;

    enum class Reading {
        // No cycle of tilebeat's JACK client has read the transport lately.
        None,
        NoMaster,
        Stopped,
        Rolling,
    };
    enum class Master {
        NeverSeen,
        Present,
        // Gone, and said so.
        Gone,
    };

    void publish(Reading) noexcept;
    // Main thread: the audio thread's latest reading, or none once it is old.
    Reading latestReading() const;

    const Options m_options;
    // Written by the audio thread, read by the main thread.
    std::atomic<Reading> m_reading = Reading::None;
    // When it was read, on the steady clock.
    std::atomic<std::chrono::steady_clock::rep> m_readAt = 0;
    std::atomic<double> m_masterTempo = 0;
    BeatSnapshot m_beats;
    // The bars and beats read are the ones tilebeat wrote.
    std::atomic<bool> m_readsOwnPosition = false;
    // Written by the main thread, read by the timebase callback.
    std::atomic<double> m_sessionTempo;
    // The timebase callback's own: where the beats it wrote stood, and how fast they went, and what it
    // wrote last (for the audio thread to recognise).
    bool m_anchored = false;
    jack_nframes_t m_anchorFrame = 0;
    double m_anchorBeat = 0;
    double m_anchorBeatsPerFrame = 0;
    std::atomic<std::int64_t> m_writtenTick = 0;
    std::atomic<bool> m_wrote = false;
    // The main thread's watch.
    mutable Master m_master = Master::NeverSeen;
    mutable std::chrono::steady_clock::time_point m_lastOffer {};
};

// For the choice of sync source.
std::unique_ptr<SyncSource> makeJackTransportSync(JackTransportSync::Options);

} // namespace tilebeat

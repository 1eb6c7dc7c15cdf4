#pragma once

// Another client of the test's JACK server, named "recorder", with one input port: it records what
// reaches the port in each cycle, with the transport's state and position in that cycle. Connected
// downstream of a port, it hears that port's cycle in the same cycle.

#include <atomic>
#include <cstddef>
#include <jack/jack.h>
#include <vector>

namespace tilebeat {

class RecordingClient {
public:
    struct Cycle {
        jack_transport_state_t state = JackTransportStopped;
        jack_nframes_t position = 0;
        // Where the cycle's frames start among the recorded ones.
        std::size_t firstFrame = 0;
        // The whole position, bars and beats among it, and the cycle's start on the server's clock,
        // which every client's same cycle shares.
        jack_position_t transport {};
        jack_nframes_t frameTime = 0;
        // When the cycle's first frame and the next cycle's fall on the server's clock (jack_get_time's
        // microseconds), as the server's filter of its wake-ups puts them.
        jack_time_t startUsecs = 0;
        jack_time_t nextUsecs = 0;
    };

    // Records at most `seconds` at 44,100 Hz; throws when the client cannot be opened.
    explicit RecordingClient(double seconds = 10);
    ~RecordingClient();
    RecordingClient(const RecordingClient&) = delete;
    RecordingClient& operator=(const RecordingClient&) = delete;

    void listenTo(const char* port);
    // The playback latency JACK gives `port`: frames from a cycle's first frame to the moment it leaves
    // the speaker.
    jack_nframes_t latencyOf(const char* port) const;
    // Ends the recording; what was recorded stays.
    void stop();

    std::size_t recordedFrames() const { return m_recordedFrames.load(); }
    // The server's xruns while recording: a cycle some client did not finish in time, after which what
    // is recorded no longer lines up with what was played.
    std::size_t xruns() const { return m_xruns.load(); }
    std::vector<float> recorded() const;
    std::vector<Cycle> cycles() const;

private:
    static int process(jack_nframes_t frames, void* recorder);
    static int countXrun(void* recorder);

    jack_client_t* m_client = nullptr;
    jack_port_t* m_input = nullptr;
    bool m_active = false;
    std::vector<float> m_samples;
    std::vector<Cycle> m_cycles;
    std::atomic<std::size_t> m_recordedFrames = 0;
    std::atomic<std::size_t> m_cycleCount = 0;
    std::atomic<std::size_t> m_xruns = 0;
};

} // namespace tilebeat

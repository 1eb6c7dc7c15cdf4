#pragma once

// A pad controller and a recorder for tests, as two JACK clients of the default server: "pads" sends
// MIDI into tilebeat:midi_in and takes what tilebeat:midi_out sends, "recorder" records tilebeat:out_1
// with the server's frame time (or the ports given, as on PipeWire's JACK layer). Being two clients, the
// three of them run in that order within one period, so a frame time means the same frame for all of them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <jack/jack.h>
#include <mutex>
#include <optional>
#include <vector>

namespace tilebeat {

class MidiTestClient {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Event {
        std::uint32_t offset = 0;
        Bytes bytes;
    };

    // The ports of tilebeat's that the clients connect to.
    struct Ports {
        const char* midiIn = "tilebeat:midi_in";
        const char* midiOut = "tilebeat:midi_out";
        const char* audio = "tilebeat:out_1";
    };

    // Opens both clients and connects them to tilebeat's ports, which must exist.
    MidiTestClient();
    explicit MidiTestClient(Ports);
    ~MidiTestClient();
    MidiTestClient(const MidiTestClient&) = delete;
    MidiTestClient& operator=(const MidiTestClient&) = delete;

    // Connects again, after tilebeat's ports came back.
    void connect();

    // Sends the events in one period, as many as its buffer holds, at their offsets in it, and waits
    // for that period. Returns the frame time of the period's first frame and how many events went.
    struct Sent {
        std::uint64_t periodStart = 0;
        std::size_t events = 0;
    };
    Sent sendInOnePeriod(const std::vector<Event>&);
    void send(const Bytes& bytes) { sendInOnePeriod({ { 0, bytes } }); }

    // Sends the events in every period from the next one on, until `stopRepeating`.
    void repeatEveryPeriod(const std::vector<Event>&);
    void stopRepeating();

    // Sends each event at its frame time, from the next period on, in place of those still to go; an
    // event whose frame has passed goes at the period's start. The events are in order of frame.
    struct TimedEvent {
        std::uint64_t frame = 0;
        Bytes bytes;
    };
    void sendAtFrames(std::vector<TimedEvent>);
    // The server's frame time now.
    std::uint64_t frameTime() const;

    // The events received from tilebeat:midi_out so far, and forgets them.
    std::vector<Bytes> takeReceived();
    // As `takeReceived`, with the frame time each came at.
    std::vector<TimedEvent> takeReceivedAtFrames();

    // The recording of tilebeat:out_1 since `startRecording`, from the frame time `recordingStart`.
    // Recording starts with the client, and anew from the next period on each `startRecording`.
    void startRecording();
    std::vector<float> recording() const;
    std::uint64_t recordingStart() const { return m_recordingStart; }
    // Records a note sent at `offset` into a period, until 4096 frames past `delay` frames after the
    // note's own frame, and asks `heard` once it went whether tilebeat took it. Returns the frame of the
    // recording `delay` frames after the note's, or none when the server missed a cycle meanwhile (a
    // busy machine makes it do that; the note may be lost then, and the recording is not what was
    // played) or when the period was shorter than the note's offset, so that it could not go.
    struct RecordedNote {
        std::ptrdiff_t at = 0;
        bool heard = false;
    };
    std::optional<RecordedNote> recordNote(
        std::uint32_t offset, const Bytes& note, std::uint64_t delay, const std::function<bool()>& heard);
    // For each period recorded, the seconds from the end of the pads' callback to the start of the
    // recorder's: tilebeat's callback, which runs between them, and the server's hand-overs.
    std::vector<double> callbackSeconds() const;

private:
    static int processPads(jack_nframes_t, void*);
    static int processRecorder(jack_nframes_t, void*);
    static int countXrun(void*);

    Ports m_ports;
    jack_client_t* m_pads = nullptr;
    jack_client_t* m_recorder = nullptr;
    jack_port_t* m_midiOut = nullptr;
    jack_port_t* m_midiIn = nullptr;
    jack_port_t* m_audioIn = nullptr;

    // A test's client may lock in its callback: the test holds the lock only for a moment.
    std::mutex m_lock;
    std::vector<Event> m_pending;
    bool m_sendPending = false;
    bool m_repeating = false;
    Sent m_sent;
    std::vector<TimedEvent> m_timed;
    std::size_t m_timedSent = 0;
    std::vector<TimedEvent> m_received;

    std::vector<float> m_samples;
    // Only the recorder's callback writes the recording; it starts anew when asked.
    std::atomic<std::size_t> m_recordedFrames = 0;
    std::atomic<bool> m_recordingWanted = false;
    std::vector<double> m_callbackSeconds;
    std::atomic<std::int64_t> m_padsEndNanoseconds = 0;
    std::atomic<std::uint64_t> m_recordingStart = 0;
    std::atomic<std::size_t> m_xruns = 0;
};

// tilebeat's ports on the PipeWire output, as PipeWire's JACK layer names them.
inline constexpr MidiTestClient::Ports tilebeatOnPipeWire {
    .midiIn = "tilebeat-midi:midi_in", .midiOut = "tilebeat-midi:midi_out", .audio = "tilebeat:output_FL"
};

} // namespace tilebeat

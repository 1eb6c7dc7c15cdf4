/*
 * Plays MIDI into tilebeat through JACK and records its audio, so that a test can tie a message to
 * the frame where its effect sounds. The test's thread leaves events under `m_lock` for the pads'
 * callback, which writes them out and stores what comes in. The recorder's callback fills a sample
 * buffer of fixed size and tells its progress through atomics. Calls that need a period to pass
 * wait on those shared flags and counts, and the server's frame time is the common clock.
 */
#include "tests/support/MidiTestClient.h"

#include "platform/jack/JackLibrary.h"
#include "tests/support/Eventually.h"

#include <algorithm>
#include <chrono>
#include <jack/midiport.h>
#include <stdexcept>
#include <utility>

namespace tilebeat {

namespace {

std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

MidiTestClient::MidiTestClient()
    : MidiTestClient(Ports {})
{
}

// The sample buffer holds 30 seconds at 44.1 kHz, 1323000 frames, and is allocated here so that
// the callback never grows it. There is a timing slot for each period of 64 frames or more.
MidiTestClient::MidiTestClient(Ports ports)
    : m_ports(ports)
    , m_samples(30 * 44100)
    , m_callbackSeconds(m_samples.size() / 64)
{
    m_pads = openJackClient("pads");
    m_recorder = openJackClient("recorder");
    if (!m_pads || !m_recorder)
        throw std::runtime_error("no JACK server for the test clients");
    m_midiOut = jack_port_register(m_pads, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    m_midiIn = jack_port_register(m_pads, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    m_audioIn = jack_port_register(m_recorder, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // JACK takes callbacks only while a client is inactive, and connects ports only once their
    // client is active: hence callbacks, activation, then `connect`.
    jack_set_process_callback(m_pads, processPads, this);
    jack_set_process_callback(m_recorder, processRecorder, this);
    jack_set_xrun_callback(m_recorder, countXrun, this);
    jack_activate(m_pads);
    jack_activate(m_recorder);
    connect();
}

MidiTestClient::~MidiTestClient()
{
    for (auto* client : { m_pads, m_recorder }) {
        if (client) {
            // Stops the callbacks before the members they use are destroyed.
            jack_deactivate(client);
            closeJackClient(client);
        }
    }
}

void MidiTestClient::connect()
{
    jack_connect(m_pads, jack_port_name(m_midiOut), m_ports.midiIn);
    jack_connect(m_pads, m_ports.midiOut, jack_port_name(m_midiIn));
    jack_connect(m_recorder, m_ports.audio, jack_port_name(m_audioIn));
}

MidiTestClient::Sent MidiTestClient::sendInOnePeriod(const std::vector<Event>& events)
{
    {
        std::lock_guard guard(m_lock);
        m_pending = events;
        m_sendPending = true;
    }
    // The lock is let go between looks, or the callback that clears the flag could not get in.
    if (!eventually([&] {
            std::lock_guard guard(m_lock);
            return !m_sendPending;
        }))
        throw std::runtime_error("the test client's period did not come");
    std::lock_guard guard(m_lock);
    return m_sent;
}

std::optional<MidiTestClient::RecordedNote> MidiTestClient::recordNote(
    std::uint32_t offset, const Bytes& note, std::uint64_t delay, const std::function<bool()>& heard)
{
    auto xruns = m_xruns.load();
    startRecording();
    auto period = jack_get_buffer_size(m_recorder);
    // Puts more than two periods in the recording ahead of the note, so that what sounded before
    // it can be checked too.
    if (!eventually([&] { return m_recordedFrames > 2 * period; }))
        throw std::runtime_error("the recorder's periods did not come");
    auto sent = sendInOnePeriod({ { offset, note } });
    // From server time to an index in the recording: with the recording begun at 10000, a period
    // at 12048, offset 3 and delay 256, this is 2307.
    auto at = sent.periodStart + delay + offset - m_recordingStart;
    // `heard` may wait for the note, so it is not asked when the note did not go.
    bool wasHeard = sent.events == 1 && heard();
    if (!eventually([&] { return m_recordedFrames > at + 4096; }))
        throw std::runtime_error("the recorder's periods did not come");
    // The note did not go when the period it was sent in was shorter than its offset.
    if (m_xruns != xruns || sent.events == 0)
        return std::nullopt;
    return RecordedNote { static_cast<std::ptrdiff_t>(at), wasHeard };
}

// Shares `m_pending` with `sendInOnePeriod`: a send while repeating replaces the events that are
// repeated.
void MidiTestClient::repeatEveryPeriod(const std::vector<Event>& events)
{
    std::lock_guard guard(m_lock);
    m_pending = events;
    m_repeating = true;
}

void MidiTestClient::stopRepeating()
{
    std::lock_guard guard(m_lock);
    m_repeating = false;
}

void MidiTestClient::sendAtFrames(std::vector<TimedEvent> events)
{
    std::lock_guard guard(m_lock);
    m_timed = std::move(events);
    m_timedSent = 0;
}

std::uint64_t MidiTestClient::frameTime() const
{
    return jack_frame_time(m_pads);
}

std::vector<MidiTestClient::Bytes> MidiTestClient::takeReceived()
{
    std::vector<Bytes> received;
    for (auto& event : takeReceivedAtFrames())
        received.push_back(std::move(event.bytes));
    return received;
}

std::vector<MidiTestClient::TimedEvent> MidiTestClient::takeReceivedAtFrames()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_received, {});
}

// The callback clears the flag after it has reset the count and the start, so both belong to the
// new recording once this returns.
void MidiTestClient::startRecording()
{
    m_recordingWanted = true;
    if (!eventually([&] { return !m_recordingWanted; }))
        throw std::runtime_error("the recorder's period did not come");
}

std::vector<double> MidiTestClient::callbackSeconds() const
{
    // Counts whole periods: 4096 frames at 256 a period give 16 values. This needs the buffer size
    // to stay the same during a recording.
    auto periods
        = std::min(m_callbackSeconds.size(), m_recordedFrames.load() / jack_get_buffer_size(m_recorder));
    return { m_callbackSeconds.begin(), m_callbackSeconds.begin() + static_cast<std::ptrdiff_t>(periods) };
}

std::vector<float> MidiTestClient::recording() const
{
    // Copies only up to the published count; what lies beyond may be left from an earlier
    // recording.
    return { m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_recordedFrames.load()) };
}

int MidiTestClient::processPads(jack_nframes_t frames, void* client)
{
    auto& self = *static_cast<MidiTestClient*>(client);
    auto* output = jack_port_get_buffer(self.m_midiOut, frames);
    // JACK does not empty a MIDI output buffer between cycles, and it must be cleared before the
    // first write.
    jack_midi_clear_buffer(output);
    std::lock_guard guard(self.m_lock);
    std::uint64_t periodStart = jack_last_frame_time(self.m_pads);
    auto* input = jack_port_get_buffer(self.m_midiIn, frames);
    for (std::uint32_t index = 0; index < jack_midi_get_event_count(input); ++index) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, input, index) == 0)
            self.m_received.push_back(
                { periodStart + event.time, { event.buffer, event.buffer + event.size } });
    }
    // In a period of 256 frames from 1000, an event at 1100 goes at offset 100, one at 990 at
    // offset 0, and one at 1300 waits. The first that waits ends the loop, hence the need for
    // frame order.
    for (; self.m_timedSent < self.m_timed.size(); ++self.m_timedSent) {
        auto& event = self.m_timed[self.m_timedSent];
        if (event.frame >= periodStart + frames)
            break;
        auto offset = static_cast<std::uint32_t>(event.frame > periodStart ? event.frame - periodStart : 0);
        // A refused event does not advance `m_timedSent`, so it is tried again next period.
        if (jack_midi_event_write(output, offset, event.bytes.data(), event.bytes.size()) != 0)
            break;
    }
    if (self.m_sendPending || self.m_repeating) {
        self.m_sent = { .periodStart = jack_last_frame_time(self.m_pads), .events = 0 };
        for (auto& event : self.m_pending) {
            // JACK refuses an event when the buffer is full, its offset lies outside the period,
            // or it comes before the last one written. The count then tells how many went.
            if (jack_midi_event_write(output, event.offset, event.bytes.data(), event.bytes.size()) != 0)
                break;
            ++self.m_sent.events;
        }
        self.m_sendPending = false;
    }
    // Taken last, so that this callback's own work stays out of the measured time.
    self.m_padsEndNanoseconds = nanosecondsNow();
    return 0;
}

int MidiTestClient::processRecorder(jack_nframes_t frames, void* client)
{
    auto& self = *static_cast<MidiTestClient*>(client);
    if (self.m_recordingWanted) {
        self.m_recordedFrames = 0;
        self.m_recordingStart = jack_last_frame_time(self.m_recorder);
        self.m_recordingWanted = false;
    }
    auto at = self.m_recordedFrames.load();
    auto period = at / frames;
    if (period < self.m_callbackSeconds.size())
        self.m_callbackSeconds[period]
            = static_cast<double>(nanosecondsNow() - self.m_padsEndNanoseconds) / 1e9;
    auto* input = static_cast<const float*>(jack_port_get_buffer(self.m_audioIn, frames));
    // Once the buffer is full the count is 0 and the recording stays as it is. With periods of 256
    // frames, the last one to add anything adds 248.
    auto count = std::min<std::size_t>(frames, self.m_samples.size() - at);
    std::copy_n(input, count, self.m_samples.begin() + static_cast<std::ptrdiff_t>(at));
    // Raised after the copy, so that a reader who sees the new count finds the samples in place.
    self.m_recordedFrames = at + count;
    return 0;
}

int MidiTestClient::countXrun(void* client)
{
    ++static_cast<MidiTestClient*>(client)->m_xruns;
    return 0;
}

} // namespace tilebeat

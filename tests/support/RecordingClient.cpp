/*
 * Records one JACK port into buffers sized in the constructor, so that the process callback, which
 * JACK runs on a thread of its own, never allocates. Each callback copies its samples and the
 * cycle's timing into the next free places and then raises two atomic counts; recorded() and
 * cycles() copy out only what those counts cover. Activation in the constructor starts the
 * recording, and stop() or the destructor ends it.
 */
#include "tests/support/RecordingClient.h"

#include "platform/jack/JackLibrary.h"

#include <algorithm>
#include <stdexcept>

namespace tilebeat {

// Room for cycles of 16 frames or more: 10 seconds give 441,000 samples and 27,562 cycles.
// m_samples has to stay declared before m_cycles, whose size is taken from it.
RecordingClient::RecordingClient(double seconds)
    : m_samples(static_cast<std::size_t>(seconds * 44100))
    , m_cycles(m_samples.size() / 16)
{
    m_client = openJackClient("recorder");
    if (!m_client)
        throw std::runtime_error("no recording client");
    m_input = jack_port_register(m_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(m_client, process, this);
    jack_set_xrun_callback(m_client, countXrun, this);
    m_active = jack_activate(m_client) == 0;
}

RecordingClient::~RecordingClient()
{
    stop();
    closeJackClient(m_client);
}

void RecordingClient::listenTo(const char* port)
{
    jack_connect(m_client, port, jack_port_name(m_input));
}

jack_nframes_t RecordingClient::latencyOf(const char* port) const
{
    // Stays zero when no port has that name, so the result is then 0.
    jack_latency_range_t latency {};
    if (auto* found = jack_port_by_name(m_client, port))
        jack_port_get_latency_range(found, JackPlaybackLatency, &latency);
    return latency.max;
}

void RecordingClient::stop()
{
    if (m_active)
        jack_deactivate(m_client);
    m_active = false;
}

std::vector<float> RecordingClient::recorded() const
{
    return { m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_recordedFrames.load()) };
}

std::vector<RecordingClient::Cycle> RecordingClient::cycles() const
{
    return { m_cycles.begin(), m_cycles.begin() + static_cast<std::ptrdiff_t>(m_cycleCount.load()) };
}

int RecordingClient::process(jack_nframes_t frames, void* recorder)
{
    auto& self = *static_cast<RecordingClient*>(recorder);
    auto at = self.m_recordedFrames.load();
    auto cycle = self.m_cycleCount.load();
    // A cycle that does not fit whole is dropped; a nonzero return would tell JACK that the
    // callback failed.
    if (at + frames > self.m_samples.size() || cycle == self.m_cycles.size())
        return 0;
    jack_position_t position;
    auto state = jack_transport_query(self.m_client, &position);
    jack_nframes_t cycleFrameTime = 0;
    jack_time_t startUsecs = 0, nextUsecs = 0;
    float periodUsecs = 0;
    jack_get_cycle_times(self.m_client, &cycleFrameTime, &startUsecs, &nextUsecs, &periodUsecs);
    auto* input = static_cast<const float*>(jack_port_get_buffer(self.m_input, frames));
    std::copy_n(input, frames, self.m_samples.begin() + static_cast<std::ptrdiff_t>(at));
    self.m_cycles[cycle]
        = { state, position.frame, at, position, jack_last_frame_time(self.m_client), startUsecs, nextUsecs };
    // The counts go up only after their data is in place, so a reader never copies a half-written
    // cycle. The cycle's count goes first, so that its entry is there once its frames are counted.
    self.m_cycleCount.store(cycle + 1);
    self.m_recordedFrames.store(at + frames);
    return 0;
}

int RecordingClient::countXrun(void* recorder)
{
    ++static_cast<RecordingClient*>(recorder)->m_xruns;
    return 0;
}

} // namespace tilebeat

#pragma once

#include <pipewire/stream.h>

namespace tilebeat {

// Whether the session manager links a stream to the default device, or leaves it to the user.
enum class StreamLinking {
    Automatic,
    Left,
};

// Connects `stream` to the graph in planar float at `rate`: one buffer a channel, mono or front left
// and right. Its process callback runs on the graph's real-time thread, with the buffers mapped.
// Called with the stream's loop locked; false when the stream could not be connected.
[[nodiscard]] bool connectFloatStream(
    pw_stream*, pw_direction, unsigned rate, unsigned channels, StreamLinking);

} // namespace tilebeat

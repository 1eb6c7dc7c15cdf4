/*
 * Describes one fixed raw audio format as a SPA pod on the stack and connects the stream with it
 * as the only format offered.
 */
#include "platform/pipewire/PipeWireStream.h"

#include <cstdint>
#include <spa/param/audio/format-utils.h>

namespace tilebeat {

bool connectFloatStream(
    pw_stream* stream, pw_direction direction, unsigned rate, unsigned channels, StreamLinking linking)
{
    spa_audio_info_raw format {};
    format.format = SPA_AUDIO_FORMAT_F32P;
    format.rate = rate;
    format.channels = channels;
    if (channels == 2) {
        format.position[0] = SPA_AUDIO_CHANNEL_FL;
        format.position[1] = SPA_AUDIO_CHANNEL_FR;
    } else {
        format.position[0] = SPA_AUDIO_CHANNEL_MONO;
    }
    std::uint8_t buffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    // The pod lies inside `buffer`, so that array must live until the connect call returns.
    const spa_pod* parameters[] = { spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format) };
    // Or-ing the enumerators gives a plain integer, hence the cast back below.
    auto flags = PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS;
    if (linking == StreamLinking::Automatic)
        flags |= PW_STREAM_FLAG_AUTOCONNECT;
    // A null stream yields false before PipeWire is called.
    return stream
        && pw_stream_connect(stream, direction, PW_ID_ANY, static_cast<pw_stream_flags>(flags), parameters, 1)
        == 0;
}

} // namespace tilebeat

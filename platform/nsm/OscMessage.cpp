/*
 * Converts between OscMessage and the bytes of one datagram, in both directions by way of a
 * temporary lo_message that is freed before the function returns. What comes out is copied into
 * standard strings and integers, so no result points into liblo's memory.
 */
#include "platform/nsm/OscMessage.h"

#include <cstdlib>
#include <cstring>
#include <lo/lo.h>

namespace tilebeat {

std::string encodeOscMessage(const OscMessage& message)
{
    lo_message encoded = lo_message_new();
    for (auto& argument : message.arguments) {
        if (auto* text = std::get_if<std::string>(&argument))
            lo_message_add_string(encoded, text->c_str());
        else
            lo_message_add_int32(encoded, std::get<std::int32_t>(argument));
    }
    std::size_t size = 0;
    void* datagram = lo_message_serialise(encoded, message.path.c_str(), nullptr, &size);
    lo_message_free(encoded);
    if (!datagram)
        return {};
    // With no buffer given, liblo allocates the datagram itself; it is copied by its size, as it
    // holds null bytes, and then released with free.
    std::string result(static_cast<const char*>(datagram), size);
    std::free(datagram);
    return result;
}

std::optional<OscMessage> decodeOscMessage(std::string_view datagram)
{
    // liblo reads the bytes without changing them, though its interface takes them writable.
    std::string bytes(datagram);
    // The path points into `bytes`, so the message takes its own copy.
    const char* path = lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size()));
    if (!path)
        return std::nullopt;
    OscMessage message { path, {} };
    int result = 0;
    lo_message decoded = lo_message_deserialise(bytes.data(), bytes.size(), &result);
    if (!decoded)
        return std::nullopt;
    // One tag character stands for one argument, so both share an index: a text followed by a
    // number has the tags "si".
    const char* typeTags = lo_message_get_types(decoded);
    std::string_view types = typeTags ? typeTags : "";
    lo_arg** arguments = lo_message_get_argv(decoded);
    for (std::size_t index = 0; index < types.size(); ++index) {
        // OSC aligns arguments on 4 bytes only, less than lo_arg asks for: they are read as bytes.
        const auto* argument = reinterpret_cast<const char*>(arguments[index]);
        if (types[index] == LO_STRING) {
            message.arguments.emplace_back(std::string(argument));
        } else if (types[index] == LO_INT32) {
            std::int32_t number = 0;
            std::memcpy(&number, argument, sizeof number);
            message.arguments.emplace_back(number);
        }
    }
    // The argument pointers belong to `decoded`, which is why it is freed after the loop.
    lo_message_free(decoded);
    return message;
}

} // namespace tilebeat

#pragma once

// One OSC message as the session manager's protocol uses them: a path, then text and 32-bit integer
// arguments. liblo writes and reads the datagrams.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tilebeat {

using OscArgument = std::variant<std::string, std::int32_t>;

struct OscMessage {
    std::string path;
    std::vector<OscArgument> arguments;
};

// The datagram that carries `message`; empty when it cannot be made (a path that is not one).
std::string encodeOscMessage(const OscMessage& message);
// Nothing when `datagram` is no OSC message. Arguments of other types are left out.
std::optional<OscMessage> decodeOscMessage(std::string_view datagram);

} // namespace tilebeat

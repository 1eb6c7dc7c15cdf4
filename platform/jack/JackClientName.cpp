#include "platform/jack/JackClientName.h"

#include <jack/jack.h>

namespace tilebeat {

std::string jackClientName(std::string_view wanted)
{
    std::string name;
    for (char character : wanted) {
        auto byte = static_cast<unsigned char>(character);
        name += character == ':' || byte < 0x20 || byte == 0x7f ? '_' : character;
    }
    // The size counts the terminating null, and jackd2 takes one character fewer than it says (63 of
    // 65). A UTF-8 character is not cut in two.
    auto longest = static_cast<std::size_t>(jack_client_name_size()) - 2;
    if (name.size() > longest) {
        auto end = longest;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
            --end;
        name.resize(end);
    }
    return name.empty() ? "tilebeat" : name;
}

} // namespace tilebeat

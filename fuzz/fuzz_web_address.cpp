// The information page's address (TILEBEAT_INFO_URL): what is accepted is an http or https address
// with a host, made only of the characters an address may hold.

#include "platform/core/WebAddress.h"

#include <cctype>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto address = tilebeat::WebAddress::fromString(text);
    if (!address)
        return 0;
    std::string lower;
    for (char character : text.substr(0, 8))
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    bool web = lower.starts_with("http://") || lower.starts_with("https://");
    auto host = text.substr(lower.starts_with("https") ? 8 : 7);
    if (!web || host.empty() || host.front() == '/' || address->text() != text)
        std::abort();
    for (unsigned char character : text) {
        if (character <= ' ' || character >= 0x7f || character == '<' || character == '>' || character == '"')
            std::abort();
    }
    return 0;
}

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilebeat {

// The address of a page on the web: an absolute http or https URI ("https://host/path"), checked when
// it is made.
class WebAddress {
public:
    // None when `text` is not an absolute URI of the http or https scheme with a host: the scheme, "://",
    // the host, then only the characters a URI may hold, with every "%" followed by two hexadecimal
    // digits and at most one "#".
    static std::optional<WebAddress> fromString(std::string_view text);

    const std::string& text() const { return m_text; }

    bool operator==(const WebAddress&) const = default;

private:
    explicit WebAddress(std::string text)
        : m_text(std::move(text))
    {
    }

    std::string m_text;
};

} // namespace tilebeat

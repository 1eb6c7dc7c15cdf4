/*
 * Decides whether a text may become a WebAddress, and copies it unchanged if so. One position,
 * that of the first colon, is found once and handed to the scheme and host checks; the character
 * check then goes over the whole text. The text is never repaired or decoded, so an address
 * compares equal only to one spelled the same.
 */
#include "platform/core/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace tilebeat {

namespace {

bool isLetter(char character)
{
    // The cast matters: the ctype functions are undefined for negative values, which a plain char
    // holds for bytes above 127 where it is signed.
    return std::isalpha(static_cast<unsigned char>(character)) != 0;
}
bool isDigit(char character)
{
    return std::isdigit(static_cast<unsigned char>(character)) != 0;
}
bool isHexDigit(char character)
{
    return std::isxdigit(static_cast<unsigned char>(character)) != 0;
}

bool isSchemeCharacter(char character)
{
    return isLetter(character) || isDigit(character) || character == '+' || character == '-'
        || character == '.';
}

// The unreserved and reserved characters of a URI; "%" is checked apart with its two digits.
bool isUriCharacter(char character)
{
    static constexpr std::string_view punctuation = "-._~:/?#[]@!$&'()*+,;=";
    return isLetter(character) || isDigit(character) || punctuation.find(character) != std::string_view::npos;
}

bool hasValidScheme(std::string_view text, std::size_t colon)
{
    // The colon is tested first, so an empty text, which has none, never reaches text[0].
    if (colon == 0 || colon == std::string_view::npos || !isLetter(text[0]))
        return false;
    return std::all_of(text.begin(), text.begin() + colon, isSchemeCharacter);
}

bool equalIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    // With both ends given, std::equal also compares the lengths, so "httpsx" does not pass as
    // "https".
    return std::equal(
        text.begin(), text.end(), lowerCase.begin(), lowerCase.end(), [](char character, char lower) {
            return std::tolower(static_cast<unsigned char>(character)) == lower;
        });
}

// Other schemes reach the user's files (file:), run code in the page (javascript:) or leave the web.
bool isWebPage(std::string_view text, std::size_t colon)
{
    auto scheme = text.substr(0, colon);
    if (!equalIgnoringCase(scheme, "http") && !equalIgnoringCase(scheme, "https"))
        return false;
    auto rest = text.substr(colon + 1);
    if (!rest.starts_with("//"))
        return false;
    // For "//host/path" the search stops at 6, and 6 - 2 = 4 characters give "host". With no
    // delimiter the count is huge and substr cuts it to the end; "///path" leaves an empty host
    // and is refused.
    auto host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !host.empty();
}

bool hasValidCharacters(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%') {
            // In "a%4" the index is 1 and 1 + 2 reaches the size 3, so the cut-off escape is
            // refused before its digits are read.
            if (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2]))
                return false;
            index += 2;
        } else if (!isUriCharacter(text[index])) {
            return false;
        }
    }
    return std::count(text.begin(), text.end(), '#') <= 1;
}

} // namespace

std::optional<WebAddress> WebAddress::fromString(std::string_view text)
{
    auto colon = text.find(':');
    // The scheme check comes first because it refuses a missing colon, which the host check takes
    // as found.
    if (!hasValidScheme(text, colon) || !isWebPage(text, colon) || !hasValidCharacters(text))
        return std::nullopt;
    return WebAddress(std::string(text));
}

} // namespace tilebeat

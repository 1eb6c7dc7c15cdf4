/*
 * Scans the markup once from left to right, without recursion and without building a tree, keeping
 * a stack of the open lists and dictionaries. Comments, character data, instructions and
 * declarations are jumped over whole, so a tag written inside a comment does not count. Other
 * elements are only checked for a complete tag. The first problem found ends the scan.
 */
#include "platform/settings/XmlNesting.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tilebeat {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Where the tag that starts at `from` ends (its '>'), skipping quoted attribute values.
std::size_t tagEnd(std::string_view text, std::size_t from)
{
    // Holds the quote character that opened the value, so that the other kind, or a '>', inside it
    // ends nothing.
    char quote = 0;
    for (auto at = from; at < text.size(); ++at) {
        if (quote) {
            if (text[at] == quote)
                quote = 0;
        } else if (text[at] == '"' || text[at] == '\'') {
            quote = text[at];
        } else if (text[at] == '>') {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::optional<Error> xmlNestingProblem(std::string_view bytes)
{
    auto text = bytes;
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '<')
        return Error { "not an XML property list" };

    // Markup whose content is not elements: comments, character data, processing instructions, and
    // declarations such as <!DOCTYPE>.
    struct Skipped {
        std::string_view start;
        std::string_view end;
    };
    // The first match wins, so "<!" must stay last: it is also the start of comments and character
    // data.
    constexpr Skipped skipped[]
        = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" } };

    std::vector<std::string_view> open;
    for (auto at = text.find('<', first); at != std::string_view::npos; at = text.find('<', at)) {
        auto rest = text.substr(at);
        if (auto kind = std::find_if(std::begin(skipped), std::end(skipped),
                [&](const Skipped& markup) { return rest.starts_with(markup.start); });
            kind != std::end(skipped)) {
            // Searching after the opening mark keeps "<!-->" from ending itself with its own
            // dashes.
            auto end = text.find(kind->end, at + kind->start.size());
            if (end == std::string_view::npos)
                return Error { "unterminated " + std::string(kind->start) };
            at = end + kind->end.size();
            continue;
        }

        bool closing = rest.starts_with("</");
        auto nameStart = at + (closing ? 2 : 1);
        auto nameEnd = text.find_first_of(" \t\r\n/<>", nameStart);
        auto end = nameEnd == std::string_view::npos ? nameEnd : tagEnd(text, nameEnd);
        if (end == std::string_view::npos)
            return Error { "unterminated tag" };
        auto name = text.substr(nameStart, nameEnd - nameStart);
        at = end + 1;
        if (name != "array" && name != "dict")
            continue;
        if (closing) {
            if (open.empty() || open.back() != name)
                return Error { "</" + std::string(name) + "> closes nothing" };
            // For <array><dict/></array> the stack holds one name, skips the self-closed dict, and
            // is empty again here.
            open.pop_back();
        } else if (text[end - 1] != '/') {
            // Tested before the push: the 256th open level is accepted and the 257th refused.
            if (open.size() == maximumXmlNesting)
                return Error { "lists and dictionaries nested deeper than "
                    + std::to_string(maximumXmlNesting) + " levels" };
            open.push_back(name);
        }
    }
    return std::nullopt;
}

} // namespace tilebeat

/*
 * Searches a file name for its first number followed by "bpm".
 */
#include "platform/sound/TempoInName.h"

#include <charconv>
#include <regex>
#include <string>

namespace tilebeat {

std::optional<double> tempoInName(std::string_view fileName)
{
    // Group 1 keeps a match from starting inside a longer number; group 2 is the number.
    static const std::regex tempo("(^|[^0-9.])([0-9]+(\\.[0-9]+)?)[ _-]*bpm", std::regex::icase);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(fileName.begin(), fileName.end(), match, tempo))
        return std::nullopt;
    double bpm = 0;
    std::from_chars(&*match[2].first, &*match[2].first + match[2].length(), bpm);
    // "0bpm" ends here, as does a number too large for a double, which leaves 0.
    if (bpm <= 0)
        return std::nullopt;
    return bpm;
}

} // namespace tilebeat

/*
 * Compares two names from left to right, consuming both views as it goes: digit runs as numbers,
 * other characters one by one with ASCII case folded. The sort pairs each URL with its name first,
 * so names are not extracted again at each comparison.
 */
#include "loops/NaturalOrder.h"

#include <algorithm>
#include <string>

namespace tilebeat {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The run of digits at the start of `text`, taken off it.
std::string_view takeDigits(std::string_view& text)
{
    auto end = std::find_if_not(text.begin(), text.end(), isDigit);
    auto digits = text.substr(0, static_cast<std::size_t>(end - text.begin()));
    text.remove_prefix(digits.size());
    return digits;
}

// Compared as text, the numbers need no integer type: any run of digits fits.
int compareNumbers(std::string_view a, std::string_view b)
{
    // For all zeros the search gives npos, which min clamps to the size: "000" becomes empty and
    // equals "0".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, the longer number is the larger: "10" beats "9".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return (order > 0) - (order < 0);
}

int compareNaturally(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        if (isDigit(a.front()) && isDigit(b.front())) {
            // Both runs are taken off even when equal, so the loop resumes behind them.
            if (int order = compareNumbers(takeDigits(a), takeDigits(b)))
                return order;
            continue;
        }
        // Unsigned, so that bytes above 127 sort after ASCII whatever the signedness of char.
        auto ca = static_cast<unsigned char>(folded(a.front()));
        auto cb = static_cast<unsigned char>(folded(b.front()));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

} // namespace

bool isNaturallyBefore(std::string_view name, std::string_view other)
{
    if (int order = compareNaturally(name, other))
        return order < 0;
    // "s01" and "s1" tie above; the bytes put "s01" first, so only identical names are left
    // equivalent.
    return name < other;
}

void sortInNaturalOrder(std::vector<Url>& files)
{
    std::vector<std::pair<std::string, Url>> named;
    named.reserve(files.size());
    for (auto& url : files)
        named.emplace_back(url.lastPathComponent(), std::move(url));
    std::sort(named.begin(), named.end(),
        [](const auto& a, const auto& b) { return isNaturallyBefore(a.first, b.first); });
    files.clear();
    for (auto& [name, url] : named)
        files.push_back(std::move(url));
}

} // namespace tilebeat

/*
 * Reads an ordering number out of a file name and sorts URLs by it; the bundle's mp3 list goes
 * through the same sort. The sort works out each key once, moves the URLs into keyed pairs, and
 * moves them back in order.
 */
#include "loops/LoopOrder.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tilebeat {

std::optional<std::int64_t> loopNumber(std::string_view fileName)
{
    auto text = fileName.substr(0, fileName.find('.'));
    // "loops7" leaves "7". Without an "s" the whole text is tried, so "12.mp3" is 12.
    if (auto lastS = text.rfind('s'); lastS != std::string_view::npos)
        text.remove_prefix(lastS + 1);

    // from_chars takes a "-" but not a "+", and neither may be followed by anything but digits.
    auto digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty()
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);

    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits too large for 64 bits fail here, so such a file sorts with the unnumbered ones.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::optional<std::vector<Url>> loopFilesInOrder(const Bundle& bundle)
{
    auto urls = bundle.urlsForResourcesWithExtension("mp3");
    if (urls)
        sortInLoopOrder(*urls);
    return urls;
}

void sortInLoopOrder(std::vector<Url>& loops)
{
    struct Key {
        std::optional<std::int64_t> number;
        std::string name;
    };
    std::vector<std::pair<Key, Url>> keyed;
    keyed.reserve(loops.size());
    for (auto& url : loops) {
        // The name is read before the URL is moved from, and the number before the name is.
        auto name = url.lastPathComponent();
        auto number = loopNumber(name);
        keyed.push_back({ Key { number, std::move(name) }, std::move(url) });
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Numbered loops first; a missing number sorts after every present one.
        return std::make_tuple(!a.first.number, a.first.number.value_or(0), std::string_view(a.first.name))
            < std::make_tuple(!b.first.number, b.first.number.value_or(0), std::string_view(b.first.name));
    });
    loops.clear();
    for (auto& [key, url] : keyed)
        loops.push_back(std::move(url));
}

} // namespace tilebeat

/*
 * Loads the whole file into memory and hands its bytes to the parser; a file that cannot be opened
 * gives none.
 */
#include "platform/linux/PropertyListFileReader.h"

#include "platform/linux/PropertyListCoding.h"

#include <fstream>
#include <sstream>

namespace tilebeat {

std::optional<PropertyListDictionary> PropertyListFileReader::dictionaryWithContentsOfFile(
    std::string_view path) const
{
    std::ifstream file { std::string(path), std::ios::binary };
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    // An empty file arrives here as an empty view, which the parser refuses.
    return parsePropertyListDictionary(bytes.view());
}

} // namespace tilebeat

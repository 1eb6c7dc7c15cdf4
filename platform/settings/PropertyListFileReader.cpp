/*
 * Adapts the free function that parses a property-list file to the reader interface, putting the
 * path in front of any error message.
 */
#include "platform/settings/PropertyListFileReader.h"

#include "platform/settings/PropertyListCoding.h"

namespace tilebeat {

ErrorOr<PropertyListDictionary> PropertyListFileReader::dictionaryWithContentsOfFile(
    std::string_view path) const
{
    auto parsed = readPropertyListFile(path);
    if (parsed.isError())
        return Error { std::string(path) + ": " + parsed.error().message };
    return std::move(parsed.value().dictionary);
}

} // namespace tilebeat

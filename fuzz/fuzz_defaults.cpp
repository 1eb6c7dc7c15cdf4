// The defaults file: whatever it holds is read without a crash, and what is read is written back as a
// file that reads back the same.

#include "platform/settings/PropertyListCoding.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = tilebeat::parsePropertyListDictionary({ reinterpret_cast<const char*>(data), size });
    if (parsed.isError())
        return 0;
    auto written = tilebeat::xmlPropertyList(parsed.value().dictionary);
    auto again = tilebeat::parsePropertyListDictionary(written);
    if (again.isError() || again.value().dictionary != parsed.value().dictionary
        || again.value().droppedValues)
        std::abort();
    return 0;
}

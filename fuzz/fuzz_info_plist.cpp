// The bundle's Info.plist, read from a file as the application reads it.

#include "fuzz/InputFile.h"
#include "platform/settings/PropertyListFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputFile file(data, size);
    (void)tilebeat::PropertyListFileReader().dictionaryWithContentsOfFile(file.path());
    return 0;
}

#include "platform/audio/files/FileWarning.h"

#include "platform/core/EscapedText.h"

#include <cstdio>

namespace tilebeat {

void warnAboutFile(const std::string& path, const std::string& what)
{
    // One call, so that lines from threads decoding at once never interleave.
    std::fputs(("tilebeat: " + escapedControlCharacters(path + ": " + what) + "\n").c_str(), stderr);
}

} // namespace tilebeat

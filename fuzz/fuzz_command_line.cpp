// The command line: the input is the arguments, separated by NUL bytes. Whatever they are, they give a
// command or an error; a render never comes out with a tempo or a volume outside its range.

#include "app/CommandLine.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[index]));
    }
    auto parsed = tilebeat::parseCommandLine(arguments);
    if (auto* commandLine = std::get_if<tilebeat::CommandLine>(&parsed)) {
        if (!std::isfinite(commandLine->tempo) || commandLine->tempo <= 0 || commandLine->tempo > 32
            || !std::isfinite(commandLine->volume) || commandLine->volume < 0 || commandLine->volume > 16)
            std::abort();
        if (commandLine->command == tilebeat::Command::Render && !commandLine->helpRequested
            && !commandLine->versionRequested
            && (!commandLine->loop || *commandLine->loop < 0 || !commandLine->outputFile))
            std::abort();
    }
    return 0;
}

// The process entry: reads the command line and runs the command it names.

#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/ListCommand.h"
#include "app/LoopSource.h"
#include "app/OpenCommand.h"
#include "app/RenderCommand.h"
#include "app/ResourcesLocation.h"
#include "platform/core/Log.h"
#include "platform/linux/ResourceDirectory.h"

#include <iostream>

using namespace tilebeat;

namespace {

int failWithUsageError(const std::string& message)
{
    logError(message + " (see tilebeat --help)");
    return UsageError;
}

int fail(const std::string& message)
{
    logError(message);
    return RunTimeFailure;
}

// The pieces are joined at compile time, so TILEBEAT_VERSION has to be defined as a string
// literal.
constexpr auto versionText
    = "tilebeat " TILEBEAT_VERSION "\n"
      "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace

int main(int argc, char** argv)
{
    // The program's own name is left out, so the parser sees just the arguments.
    auto parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* error = std::get_if<CommandLineError>(&parsed))
        return failWithUsageError(error->message);
    const auto& commandLine = std::get<CommandLine>(parsed);
    // Help and version are answered before the resources are looked for, so they work even where
    // no resources directory can be found. When both are asked for, help wins.
    if (commandLine.helpRequested) {
        std::cout << usageText();
        return Success;
    }
    if (commandLine.versionRequested) {
        std::cout << versionText;
        return Success;
    }

    auto resourcesPath = locateResources(commandLine.resourcesDirectory);
    if (resourcesPath.isError())
        return fail(resourcesPath.error().message);
    // Lives in main's frame, so it outlasts whichever command borrows it below.
    ResourceDirectory resources(resourcesPath.value());

    // The command's return value becomes the exit status of the process.
    switch (commandLine.command) {
    case Command::Open:
        return openApplication(argv[0], resources, commandLine);
    case Command::List:
        return listLoops(loopSourceFor(resources, commandLine), commandLine);
    case Command::Render:
        return renderLoop(loopSourceFor(resources, commandLine), commandLine);
    }
    // Reached when the command is none of those handled above; it then counts as a usage error,
    // not a run-time failure.
    return failWithUsageError("this command is not available yet");
}

// The process entry: reads the command line and runs the command it names.

#include "app/CommandLine.h"
#include "app/OpenCommand.h"
#include "app/RenderCommand.h"
#include "app/ResourcesLocation.h"
#include "engine/LoopOrder.h"
#include "platform/core/EscapedText.h"
#include "platform/linux/ResourceDirectory.h"

#include <iostream>

using namespace tilebeat;

namespace {

constexpr int usageErrorStatus = 2;

int failWithUsageError(const std::string& message)
{
    std::cerr << "tilebeat: " << message << " (see tilebeat --help)\n";
    return usageErrorStatus;
}

int listLoops(const ResourceDirectory& resources)
{
    auto urls = loopFilesInOrder(resources);
    if (!urls) {
        std::cerr << "tilebeat: cannot read " << resources.directory() << "\n";
        return usageErrorStatus;
    }
    for (const auto& url : *urls)
        std::cout << escapedControlCharacters(url.lastPathComponent()) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* error = std::get_if<CommandLineError>(&parsed))
        return failWithUsageError(error->message);
    const auto& commandLine = std::get<CommandLine>(parsed);
    if (commandLine.helpRequested) {
        std::cout << usageText();
        return 0;
    }

    auto resourcesPath = locateResources(commandLine.resourcesDirectory);
    if (resourcesPath.isError())
        return failWithUsageError(resourcesPath.error().message);
    ResourceDirectory resources(resourcesPath.value());

    switch (commandLine.command) {
    case Command::Open:
        return openApplication(argv[0], resources, commandLine);
    case Command::List:
        return listLoops(resources);
    case Command::Render:
        return renderLoop(resources, commandLine);
    }
    return failWithUsageError("this command is not available yet");
}

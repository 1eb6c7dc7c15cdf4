#include "app/LoopSource.h"

#include "engine/LoopFolder.h"
#include "engine/LoopOrder.h"

namespace tilebeat {

LoopSource loopSourceFor(const ResourceDirectory& resources, const CommandLine& commandLine)
{
    if (commandLine.loopFolder)
        return { loopFilesInFolder(*commandLine.loopFolder), *commandLine.loopFolder };
    return { loopFilesInOrder(resources), resources.directory().string() };
}

} // namespace tilebeat

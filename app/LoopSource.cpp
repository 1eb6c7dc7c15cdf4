#include "app/LoopSource.h"

#include "loops/LoopFolder.h"
#include "loops/LoopOrder.h"
#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/core/Log.h"

namespace tilebeat {

namespace {

// A loop folder's files that cannot be opened have no tile in the window, and no number: they are
// passed over here too, so that loop N is the same loop in the window, `list` and `render`.
std::optional<std::vector<Url>> openableLoops(std::optional<std::vector<Url>> files)
{
    if (!files)
        return files;
    std::erase_if(*files, [](const Url& url) {
        auto opened = openAudioFile(url.path());
        if (opened.isError())
            logError("skipped: " + opened.error().message);
        return opened.isError();
    });
    return files;
}

} // namespace

LoopSource loopSourceFor(const ResourceDirectory& resources, const CommandLine& commandLine)
{
    if (commandLine.loopFolder)
        return { openableLoops(loopFilesInFolder(*commandLine.loopFolder)), *commandLine.loopFolder };
    return { loopFilesInOrder(resources), resources.directory().string(), true };
}

} // namespace tilebeat

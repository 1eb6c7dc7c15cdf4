/*
 * Opens a loop and wires its player through the time-pitch node into the mixer before the engine
 * starts, then prepares the player. A failed open or start is thrown, as the nodes are returned by
 * value.
 */
#include "tests/audio/LoopGraph.h"

#include <stdexcept>

namespace tilebeat {

LoopNodes startOneLoop(GraphEngine& engine, const std::filesystem::path& loop)
{
    auto file = engine.openFile(Url(loop.string()));
    if (file.isError())
        throw std::runtime_error(file.error().message);
    LoopNodes nodes;
    nodes.player = engine.makePlayer(file.value(), FileReopening::FromUrl);
    nodes.timePitch = engine.makeTimePitch(nodes.player, 1.0, 0, 8.0);
    nodes.mixer = engine.makeMixer();
    engine.connect(nodes.timePitch, nodes.mixer);
    engine.setOutput(nodes.mixer);
    if (auto error = engine.start())
        throw std::runtime_error(error->message);
    nodes.player->prepare();
    return nodes;
}

} // namespace tilebeat

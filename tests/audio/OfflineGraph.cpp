/*
 * Builds an engine whose output the test pulls by hand, with one loop playing through a time-pitch
 * node into a mixer. The constructor starts the engine and prepares the loop, further loops join
 * the same mixer, and each pull renders the next frames of the whole mix. The free functions look
 * inside a player for the stretched sound made for it at a rate.
 */
#include "tests/audio/OfflineGraph.h"

#include "tests/audio/LoopGraph.h"

namespace tilebeat {

// The cast is unchecked: the node must be a `FilePlayer`, and the reference is good only while the
// node lives.
FilePlayer& filePlayer(const std::shared_ptr<PlayerNode>& node)
{
    return static_cast<FilePlayer&>(*node);
}

bool hasHeadAt(const std::shared_ptr<PlayerNode>& node, double rate)
{
    // There is no head until one is made, so tests poll this. The rate must be the very same
    // double, not one close to it.
    const auto* head = filePlayer(node).heads().current();
    return head && head->rate == rate;
}

bool hasCopyAt(const std::shared_ptr<PlayerNode>& node, double rate)
{
    const auto* copy = filePlayer(node).voice().copy();
    return copy && copy->rate == rate;
}

// The engine owns the output; the plain pointer is kept for pulling and is valid only as long as
// the engine.
OfflineGraph::OfflineGraph(const std::filesystem::path& loop, unsigned period, StretchTiming timing)
    : output(new OfflineOutput)
    , engine(session, std::unique_ptr<OutputDriver>(output), timing)
    , periodFrames(period)
{
    auto nodes = startOneLoop(engine, loop);
    player = nodes.player;
    timePitch = nodes.timePitch;
    mixer = nodes.mixer;
}

std::shared_ptr<PlayerNode> OfflineGraph::addLoop(const std::filesystem::path& loop)
{
    auto file = engine.openFile(Url(loop.string()));
    if (file.isError())
        throw std::runtime_error(file.error().message);
    auto other = engine.makePlayer(file.value(), FileReopening::FromUrl);
    otherLoops.push_back(engine.makeTimePitch(other, 1.0, 0, 8.0));
    engine.connect(otherLoops.back(), mixer);
    other->prepare();
    return other;
}

Rendered OfflineGraph::pull(std::size_t frames)
{
    Rendered rendered { std::vector<float>(frames), std::vector<float>(frames) };
    output->pull(rendered.left.data(), rendered.right.data(), frames);
    return rendered;
}

// Pulls whole periods until the player stops, then cuts the silence after its end by the player's
// own count: with periods of 256, a play of 1000 frames takes four pulls, 1024 frames, and is cut
// to 1000.
Rendered OfflineGraph::renderPlay()
{
    auto& filePlayer = static_cast<FilePlayer&>(*player);
    auto playedBefore = filePlayer.renderedFrames();
    Rendered all;
    // Ten minutes of sound: a play that never ends is a fault, not a reason to hang.
    while (player->isPlaying() && all.frameCount() < 600 * 44100)
        all.append(pull(periodFrames));
    auto played = filePlayer.renderedFrames() - playedBefore;
    all.left.resize(played);
    all.right.resize(played);
    return all;
}

} // namespace tilebeat

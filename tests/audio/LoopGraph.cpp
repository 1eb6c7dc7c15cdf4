/*
 * Builds small graphs on an engine and starts them: one with a single loop file, one with two
 * tones written to disk first. In both, each player feeds a time pitch node of its own, the nodes
 * feed a mixer, and the mixer becomes the output before the engine starts. Players are prepared
 * once the engine runs. A failure to open or start is thrown, so callers get a running graph or an
 * exception.
 */
#include "tests/audio/LoopGraph.h"

#include "platform/audio/engine/FilePlayer.h"
#include "tests/support/TestAudio.h"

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

std::vector<std::shared_ptr<FilePlayer>> startTwoTones(
    GraphEngine& engine, const std::filesystem::path& directory, std::size_t frames, double beats, double rate)
{
    auto mixer = engine.makeMixer();
    std::vector<std::shared_ptr<TimePitchNode>> nodes;
    std::vector<std::shared_ptr<FilePlayer>> players;
    // The players are returned in this order, 440 Hz first.
    for (auto [name, frequency] : { std::pair { "a.wav", 440.0 }, std::pair { "b.wav", 1000.0 } }) {
        auto path = directory / name;
        writeSoundFile(path, toneFromItsPeak(frequency, frames), SoundFormat::WavFloat);
        auto file = engine.openFile(Url(path.string()));
        if (file.isError())
            throw std::runtime_error(file.error().message);
        auto player = engine.makePlayer(file.value(), FileReopening::FromUrl);
        nodes.push_back(engine.makeTimePitch(player, 1.0, 0, 8.0));
        engine.connect(nodes.back(), mixer);
        players.push_back(std::static_pointer_cast<FilePlayer>(player));
    }
    engine.setOutput(mixer);
    if (auto error = engine.start())
        throw std::runtime_error(error->message);
    // The rates go in as one change, with one entry for each node.
    engine.setRates(nodes, std::vector<double>(nodes.size(), rate));
    for (auto& player : players) {
        player->prepare();
        player->setBeats(beats);
        // At rate 1.0 no stretched copy is asked for. At others it is made here, after the rates
        // are set.
        if (rate != 1.0)
            engine.stretchedCopies().makeNow(*player);
    }
    return players;
}

} // namespace tilebeat

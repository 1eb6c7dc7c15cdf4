// The loop set replaced, as a change of folder replaces it, while the engine's background workers make
// the heads and the whole stretched plays of the loops that go: in the real graph with real mp3 files,
// run under the address and thread sanitizers as well.

#include "platform/audio/engine/FilePlayer.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

struct LoopSet {
    std::shared_ptr<MixerNode> mixer;
    std::vector<std::shared_ptr<PlayerNode>> players;
    std::vector<std::shared_ptr<TimePitchNode>> timePitches;
};

// The loops of `paths` at `rate` made the engine's output, as the loop engine makes a new folder's.
LoopSet playAsTheOutput(GraphEngine& engine, const std::vector<std::filesystem::path>& paths, double rate)
{
    LoopSet set { engine.makeMixer(), {}, {} };
    for (const auto& path : paths) {
        auto file = engine.openFile(Url(path.string()));
        if (file.isError())
            throw std::runtime_error(file.error().message);
        set.players.push_back(engine.makePlayer(file.value(), FileReopening::FromUrl));
        set.timePitches.push_back(engine.makeTimePitch(set.players.back(), rate, 0, 8.0));
        engine.connect(set.timePitches.back(), set.mixer);
    }
    engine.setOutput(set.mixer);
    for (auto& player : set.players)
        player->prepare();
    return set;
}

TEST(LoopSetChange, TheLoopsThatGoAreFreedUnderTheirHeadsAndCopiesAndTheNewOnesGetTheirs)
{
    TemporaryDirectory directory;
    std::vector<std::filesystem::path> paths;
    for (int index = 0; index < 4; ++index) {
        paths.push_back(directory.path() / ("loop" + std::to_string(index) + ".mp3"));
        writeMp3(paths.back(), sine(300 + 100 * index, 3 * 44100));
    }
    OfflineGraph graph(paths[0]);
    auto& copies = graph.engine.stretchedCopies();

    std::vector<std::weak_ptr<PlayerNode>> gone;
    std::optional<LoopSet> current;
    bool whileHeads = true;
    for (double rate : { 0.75, 1.25, 1.5, 0.8, 1.2 }) {
        auto next = playAsTheOutput(graph.engine, paths, rate);
        if (current) {
            for (const auto& player : current->players)
                gone.push_back(player);
        }
        current = std::move(next);
        // The next set comes once the first head is made, while the others may be under way; or once a copy
        // is being made.
        if (whileHeads)
            ASSERT_TRUE(eventually([&] { return hasHeadAt(current->players.front(), rate); }, 60s));
        else
            ASSERT_TRUE(eventually([&] { return copies.bytes() > 0; }, 60s));
        whileHeads = !whileHeads;
    }
    for (const auto& player : gone)
        EXPECT_TRUE(player.expired());
    for (const auto& player : current->players) {
        EXPECT_TRUE(eventually([&] { return hasHeadAt(player, 1.2) && hasCopyAt(player, 1.2); }, 120s));
    }
}

} // namespace

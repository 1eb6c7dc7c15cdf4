/*
 * Checks the loops and tiles in the source tree's resource directory: first that the numbers in
 * their names are complete and agree, then that the loops decode to audio of the expected shape.
 * Both tests get the loops from one helper, which reads the directory afresh on each call.
 */
#include "tools/Mp3Decoder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>

using namespace tilebeat;

namespace {

const std::filesystem::path resources = TILEBEAT_SOURCE_RESOURCES;

// Four beats at 120 a minute.
constexpr std::size_t framesPerBar = 88200;

// Every mp3 of the directory, by loop number; a file named otherwise gets -1, which no loop has.
std::map<int, std::filesystem::path> loopFiles()
{
    std::map<int, std::filesystem::path> loops;
    // Leading zeros are refused: s7.mp3 is loop 7, while s07.mp3 does not match and ends up under
    // -1.
    const std::regex loopName("s(0|[1-9][0-9]*)\\.mp3");
    for (const auto& entry : std::filesystem::directory_iterator(resources)) {
        auto name = entry.path().filename().string();
        std::smatch match;
        if (std::regex_match(name, match, loopName))
            loops[std::stoi(match[1])] = entry.path();
        else if (entry.path().extension() == ".mp3")
            loops[-1] = entry.path();
    }
    return loops;
}

TEST(BundledResources, LoopsAreNumberedFromZeroAndEachHasBothTiles)
{
    auto loops = loopFiles();
    ASSERT_GE(loops.size(), 12u);
    // The map is sorted, so a misnamed mp3 comes first as -1, fails here and has its path printed.
    EXPECT_EQ(loops.begin()->first, 0) << loops.begin()->second;
    // The keys are distinct, so from 0 the last one equals the count less one just when none is
    // missing: 0, 1, 3 gives 3 against 2.
    EXPECT_EQ(loops.rbegin()->first, static_cast<int>(loops.size()) - 1) << "loop numbers have a gap";

    std::set<std::string> expectedTiles;
    for (const auto& [number, path] : loops) {
        expectedTiles.insert("i" + std::to_string(number) + ".png");
        expectedTiles.insert("i" + std::to_string(number) + "i.png");
    }
    std::set<std::string> tiles;
    const std::regex tileName("i[0-9]+i?\\.png");
    for (const auto& entry : std::filesystem::directory_iterator(resources))
        if (std::regex_match(entry.path().filename().string(), tileName))
            tiles.insert(entry.path().filename().string());
    // Comparing whole sets finds stray tiles as well as absent ones.
    EXPECT_EQ(tiles, expectedTiles);
}

TEST(BundledResources, EveryLoopDecodesToOneOrTwoWholeBarsOfUnclippedStereoAt44100)
{
    for (const auto& [number, path] : loopFiles()) {
        SCOPED_TRACE(path.string());
        auto audio = decodeMp3(path.string());
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sampleRate, 44100);
        EXPECT_EQ(audio->channelCount, 2);
        // One bar is 2 seconds at 44100, so 88200 or 176400 frames pass and a single frame more or
        // less fails.
        EXPECT_TRUE(audio->frameCount() == framesPerBar || audio->frameCount() == 2 * framesPerBar)
            << audio->frameCount() << " frames";
        float peak = 0;
        for (float sample : audio->samples)
            peak = std::max(peak, std::abs(sample));
        EXPECT_LT(peak, 1.0f);
    }
}

} // namespace

// Tiles drawn from the sound of real files, painted off the main thread and cached on disk.

#include "platform/qt/tiles/QtLoopTiles.h"
#include "tests/support/DamagedSoundFiles.h"
#include "tests/support/TestAudio.h"

#include <QTest>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// Holds two real sound files of different formats and a cache folder that outlives each
// QtLoopTiles, so a test can make another one on the same cache, as a later start would.
class LoopTilesTest : public testing::Test {
protected:
    LoopTilesTest()
    {
        writeSoundFile(loops.path() / "s0.wav", sine(440, 22050), SoundFormat::Wav16);
        writeSoundFile(loops.path() / "s1.flac", sine(220, 44100, 44100, 1), SoundFormat::Flac);
    }
    Url loop(const char* name) const { return Url((loops.path() / name).string()); }
    // Asks for both tiles until they are ready; the images, as the tiles show them.
    std::vector<QImage> tilesOnce(QtLoopTiles& tiles)
    {
        int announcements = 0;
        tiles.setTilesChanged([&] { ++announcements; });
        std::vector<Url> files { loop("s0.wav"), loop("s1.flac") };
        // The first request gives the placeholder even when the tile is in the cache, because
        // reading it back is also left to a later moment.
        for (std::size_t index = 0; index < files.size(); ++index)
            EXPECT_EQ(tiles.tileForLoop(index, files[index], TileState::Inactive), &tiles.placeholder());
        std::vector<QImage> images;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The condition runs many times, and a try that stops at a placeholder may have
            // collected the first image already.
            images.clear();
            for (std::size_t index = 0; index < files.size(); ++index) {
                auto* tile = tiles.tileForLoop(index, files[index], TileState::Inactive);
                if (tile == &tiles.placeholder())
                    return false;
                images.push_back(dynamic_cast<const QtImage&>(*tile).pixmap().toImage());
            }
            return true;
        }));
        // Waited for separately, so that the announcement may also come after the images could be
        // had.
        EXPECT_TRUE(QTest::qWaitFor([&] { return announcements >= 1; }));
        return images;
    }
    std::size_t cachedFiles() const
    {
        // A cache folder that does not exist counts as empty; without the error code the iterator
        // would throw.
        std::error_code error;
        auto entries = std::filesystem::directory_iterator(cache.path() / "tiles", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
    }

    TemporaryDirectory loops;
    TemporaryDirectory cache;
};

TEST_F(LoopTilesTest, TheLastTileAskedForIsAnnouncedAsItArrives)
{
    QtLoopTiles tiles(cache.path() / "tiles");
    std::vector<Url> files { loop("s0.wav"), loop("s1.flac") };
    auto everyTileReady = [&] {
        for (std::size_t index = 0; index < files.size(); ++index) {
            if (tiles.tileForLoop(index, files[index], TileState::Inactive) == &tiles.placeholder())
                return false;
        }
        return true;
    };
    bool announcedEveryTile = false;
    // Each announcement overwrites the answer, so the last one counts. If it came before the last
    // tile could be had, the flag would stay false.
    tiles.setTilesChanged([&] { announcedEveryTile = everyTileReady(); });
    EXPECT_FALSE(everyTileReady());
    EXPECT_TRUE(QTest::qWaitFor(everyTileReady));
    EXPECT_TRUE(announcedEveryTile);
}

TEST_F(LoopTilesTest, TheSecondStartTakesTheTilesFromTheCacheUntilAFileChanges)
{
    std::vector<QImage> first;
    {
        // Each block is one start of the program. The cache has no "tiles" folder yet, so the
        // first start has to make it.
        QtLoopTiles tiles(cache.path() / "tiles");
        first = tilesOnce(tiles);
        EXPECT_EQ(tiles.paintedCount(), 2);
        EXPECT_EQ(tiles.cachedCount(), 0);
    }
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(cachedFiles(), 2u);
    {
        QtLoopTiles tiles(cache.path() / "tiles");
        // Tiles from the cache must match the painted ones pixel for pixel, and the counts below
        // show that none was painted again.
        EXPECT_EQ(tilesOnce(tiles), first);
        EXPECT_EQ(tiles.paintedCount(), 0);
        EXPECT_EQ(tiles.cachedCount(), 2);
    }

    // Its second half silent now: another waveform.
    auto halfSilent = sine(660, 44100, 44100, 1);
    // The signal has one channel, so sample 22,050 of 44,100 is its middle. Path, format and
    // length stay as they were: the cache has to notice the rewritten file by something else.
    std::fill(halfSilent.samples.begin() + 22050, halfSilent.samples.end(), 0.0f);
    writeSoundFile(loops.path() / "s1.flac", halfSilent, SoundFormat::Flac);
    QtLoopTiles tiles(cache.path() / "tiles");
    auto changed = tilesOnce(tiles);
    // Only the changed file is painted again; s0.wav still comes from the cache.
    EXPECT_EQ(tiles.paintedCount(), 1);
    EXPECT_EQ(tiles.cachedCount(), 1);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], first[0]);
    EXPECT_NE(changed[1], first[1]);
}

TEST_F(LoopTilesTest, AFileThatCannotBeDecodedStillGetsATileAndTheActiveOneDiffers)
{
    std::ofstream(loops.path() / "s2.ogg") << "not audio";
    QtLoopTiles tiles(cache.path() / "tiles");
    auto* inactive = tiles.tileForLoop(2, loop("s2.ogg"), TileState::Inactive);
    auto* active = tiles.tileForLoop(2, loop("s2.ogg"), TileState::Active);
    EXPECT_EQ(inactive, &tiles.placeholder());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return tiles.tileForLoop(2, loop("s2.ogg"), TileState::Inactive) != &tiles.placeholder()
            && tiles.tileForLoop(2, loop("s2.ogg"), TileState::Active) != &tiles.placeholder();
    }));
    // Asked for again, since the pointers taken above were to be placeholders and do not turn into
    // the finished tiles.
    inactive = tiles.tileForLoop(2, loop("s2.ogg"), TileState::Inactive);
    active = tiles.tileForLoop(2, loop("s2.ogg"), TileState::Active);
    EXPECT_NE(dynamic_cast<const QtImage&>(*inactive).pixmap().toImage(),
        dynamic_cast<const QtImage&>(*active).pixmap().toImage());
}

// A painter that threw would end the program: the thread pool's tasks may not throw.
TEST_F(LoopTilesTest, EveryDamagedFileGetsATile)
{
    std::vector<Url> files;
    for (const auto& file : damagedSoundFiles(loops.path())) {
        // Binary mode keeps the damaged bytes exactly as they were made.
        std::ofstream(loops.path() / file.name, std::ios::binary) << file.bytes;
        files.push_back(loop(file.name.c_str()));
    }
    QtLoopTiles tiles(cache.path() / "tiles");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The lambda is made anew for each try, so its index starts at 0 and keeps step with the
        // files. all_of stops at the first placeholder, so a later file is asked for only when
        // those before it are ready.
        return std::ranges::all_of(files, [&, index = 0](const Url& file) mutable {
            return tiles.tileForLoop(index++, file, TileState::Inactive) != &tiles.placeholder();
        });
    }));
    testing::internal::GetCapturedStderr();
}

} // namespace

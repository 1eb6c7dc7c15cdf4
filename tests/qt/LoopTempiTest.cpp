// Loops' tempi found off the main thread from real files: the bundled loops, at 120 BPM each, and loops
// made here, whose tempi a later start finds in the cache.

#include "platform/qt/tiles/QtLoopTempi.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestAudio.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace tilebeat;

namespace {

Url bundled(const char* name)
{
    return Url(std::string(TILEBEAT_SOURCE_RESOURCES "/") + name);
}

TEST(LoopTempiTest, EveryReadableLoopsTempoArrivesOnTheMainThread)
{
    TemporaryDirectory cache;
    QtLoopTempi tempi(cache.path());
    std::map<std::size_t, LoopTempo> found;
    auto* mainThread = QThread::currentThread();
    tempi.findTempi({ bundled("s0.mp3"), bundled("missing.mp3"), bundled("s1.mp3") },
        [&](std::size_t loop, LoopTempo tempo) {
            EXPECT_EQ(QThread::currentThread(), mainThread);
            found[loop] = tempo;
        });
    EXPECT_TRUE(found.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.size() == 2; }));
    // Two bars, and one.
    EXPECT_EQ(found[0], (LoopTempo { 120, 8, TempoSource::Detected }));
    EXPECT_EQ(found[2], (LoopTempo { 120, 4, TempoSource::Detected }));
    // The missing file is never told.
    QTest::qWait(200);
    EXPECT_EQ(found.size(), 2u);
}

TEST(LoopTempiTest, ANewRequestDropsWhatIsLeftOfTheLastOne)
{
    TemporaryDirectory cache;
    QtLoopTempi tempi(cache.path());
    int earlier = 0;
    int later = 0;
    tempi.findTempi({ bundled("s0.mp3"), bundled("s1.mp3"), bundled("s2.mp3") },
        [&](std::size_t, LoopTempo) { ++earlier; });
    tempi.findTempi({ bundled("s3.mp3") }, [&](std::size_t, LoopTempo) { ++later; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(earlier, 0);
}

// Every start of the window finds the tempi of its loops: it listens to a loop only when its file is not
// in the cache as it is now.
TEST(LoopTempiTest, ALaterStartFindsTheTempiInTheCacheUntilAFileChanges)
{
    TemporaryDirectory folder;
    auto cache = folder.path() / "cache";
    auto clicked = folder.path() / "clicks.wav";
    auto tone = folder.path() / "tone.wav";
    tilebeat::writeSoundFile(clicked, tilebeat::clicks(150, 3.2), SoundFormat::Wav16);
    tilebeat::writeSoundFile(tone, tilebeat::sine(330, 88200), SoundFormat::Wav16);
    auto start = [&] {
        auto tempi = std::make_unique<QtLoopTempi>(cache);
        std::map<std::size_t, LoopTempo> found;
        tempi->findTempi({ Url(clicked.string()), Url(tone.string()) },
            [&](std::size_t loop, LoopTempo tempo) { found[loop] = tempo; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return found.size() == 2; }));
        return std::pair { std::move(tempi), found };
    };
    std::map<std::size_t, LoopTempo> expected { { 0, { 150, 8, TempoSource::Detected } },
        { 1, { 120, 4, TempoSource::Length } } };

    auto [first, foundFirst] = start();
    EXPECT_EQ(foundFirst, expected);
    EXPECT_EQ(first->foundCount(), 2);
    EXPECT_EQ(first->cachedCount(), 0);

    auto [second, foundSecond] = start();
    EXPECT_EQ(foundSecond, expected);
    EXPECT_EQ(second->foundCount(), 0);
    EXPECT_EQ(second->cachedCount(), 2);

    // Written again, half a second longer: one bar at 96.
    tilebeat::writeSoundFile(tone, tilebeat::sine(330, 110250), SoundFormat::Wav16);
    auto [third, foundThird] = start();
    expected[1] = { 96, 4, TempoSource::Length };
    EXPECT_EQ(foundThird, expected);
    EXPECT_EQ(third->foundCount(), 1);
    EXPECT_EQ(third->cachedCount(), 1);
}

} // namespace

// Loops' tempi found off the main thread from real files: the bundled loops, at 120 BPM each.

#include "platform/qt/tiles/QtLoopTempi.h"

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
    QtLoopTempi tempi;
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
    QtLoopTempi tempi;
    int earlier = 0;
    int later = 0;
    tempi.findTempi({ bundled("s0.mp3"), bundled("s1.mp3"), bundled("s2.mp3") },
        [&](std::size_t, LoopTempo) { ++earlier; });
    tempi.findTempi({ bundled("s3.mp3") }, [&](std::size_t, LoopTempo) { ++later; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(earlier, 0);
}

} // namespace

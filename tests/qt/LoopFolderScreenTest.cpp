// The main screen on a folder of the user's own loops, with real widgets and the fake loop engine.

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/qt/QtFolderWatcher.h"
#include "platform/qt/QtFrameClock.h"
#include "platform/qt/tiles/LoopTilePainter.h"
#include "platform/qt/tiles/QtLoopTiles.h"
#include "platform/qt/tiles/TileWaveform.h"
#include "tests/qt/MainScreenFixture.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestAudio.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <random>

using namespace tilebeat;
using testing::HasSubstr;

namespace {

class LoopFolderScreenTest : public MainScreenFixture {
protected:
    // Call it before open(), so that the window starts on this folder. The files hold only the
    // word "audio", which will do while the fake engine goes by their names; tests that draw tiles
    // from the sound write real sound files instead.
    void useFolder(std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            std::ofstream(folder.path() / name) << "audio";
        platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    }
    std::string skippedLine() const { return child<QLabel>("lblLoadError").text().toStdString(); }
    // Drags `paths` over the grid and drops them there; whether the grid took them.
    bool drop(const std::vector<std::filesystem::path>& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data.setUrls(urls);
        auto* viewport = grid().viewport();
        QPoint at = viewport->rect().center();
        // A widget gets a drop only after it has accepted the drag, so a refused enter event ends
        // the attempt here. sendEvent() returns once the event is handled, which lets the caller
        // check the loops at once.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        testing::internal::CaptureStdout();
        QApplication::sendEvent(viewport, &dropped);
        testing::internal::GetCapturedStdout();
        return dropped.isAccepted();
    }
    std::vector<std::string> loopNames() const { return controller().loopControls().loops().loopFileNames; }
    QAction& menuAction(const QString& text) const
    {
        for (auto* action : grid().actions()) {
            if (action->text() == text)
                return *action;
        }
        // A method that returns a reference cannot use a fatal assertion, so it records the
        // failure and hands back the first entry to let the test run on.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return *grid().actions().front();
    }
    // The folder that the chooser of "Open loop folder…" shows first; it is then cancelled.
    std::string chooserStartFolder() const
    {
        QString shown;
        // The timer has to be set before trigger(), which returns only once the modal chooser is
        // closed: it fires in the chooser's own event loop, reads the folder and cancels. If no
        // chooser opens, the result is an empty string.
        QTimer::singleShot(0, [&shown] {
            if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = chooser->directory().absolutePath();
                chooser->reject();
            }
        });
        menuAction("Open loop folder…").trigger();
        return shown.toStdString();
    }
    bool hintShows() const
    {
        auto& hint = child<QLabel>("emptyHint");
        return hint.isVisible() && hint.text() == "Drop loops here, or press Ctrl+O";
    }

    // As a member of the derived class it is destroyed before the base fixture's destructor closes
    // the window. Tests that install a watcher, tiles or a clock of their own close the window
    // themselves.
    TemporaryDirectory folder;
};

TEST_F(LoopFolderScreenTest, ALineUnderTheGridNamesEachSkippedFileOnce)
{
    useFolder({ "s0.wav", "s1.flac", "s2.ogg" });
    platform.engine.unreadableFiles = { "s1.flac" };
    testing::internal::CaptureStderr();
    // The count is that of the bundled loops only. The loops shown come from the remembered
    // folder: three files less the unreadable one leave two tiles.
    open(3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(grid().visibleCells().size(), 2u);
    auto line = skippedLine();
    EXPECT_THAT(line, HasSubstr("s1.flac"));
    EXPECT_EQ(line.find("s0.wav"), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 0);
}

TEST_F(LoopFolderScreenTest, ADroppedFolderReplacesTheLoopsAndIsRemembered)
{
    open(5);
    for (auto* name : { "s2.flac", "s1.wav", "readme.txt" })
        std::ofstream(folder.path() / name) << "audio";
    // Loop 3 of the bundle is sounding when the folder arrives. The new list has only two loops,
    // so its player must stop and the remembered choice must go, as checked below.
    click(cell(3));
    ASSERT_TRUE(drop({ folder.path() }));
    // The files were written with s2.flac first, so the order comes from sorting the names, and
    // readme.txt is left out by its kind.
    EXPECT_EQ(loopNames(), (std::vector<std::string> { "s1.wav", "s2.flac" }));
    EXPECT_EQ(grid().visibleCells().size(), 2u);
    EXPECT_EQ(platform.defaults.textForKey(AudioViewModel::loopFolderKey), folder.path().string());
    EXPECT_EQ(platform.defaults.valueForKey(AudioViewModel::activeLoopKey), std::nullopt);
    EXPECT_FALSE(platform.engine.player(3).playing);
    EXPECT_FALSE(hintShows());
}

TEST_F(LoopFolderScreenTest, DroppedFilesPlayAloneInNaturalOrderAndTheRememberedFolderStays)
{
    useFolder({ "s0.wav" });
    open(1);
    TemporaryDirectory elsewhere;
    for (auto* name : { "s10.ogg", "s3.mp3", "s4.mp3", "notes.txt" })
        std::ofstream(elsewhere.path() / name) << "audio";
    ASSERT_TRUE(
        drop({ elsewhere.path() / "s10.ogg", elsewhere.path() / "s3.mp3", elsewhere.path() / "notes.txt" }));
    // Natural order compares the numbers, 3 before 10, where plain text order would put "s10"
    // first. s4.mp3 lies in the same folder but was not dropped, so it must not come along.
    EXPECT_EQ(loopNames(), (std::vector<std::string> { "s3.mp3", "s10.ogg" }));
    EXPECT_EQ(platform.defaults.textForKey(AudioViewModel::loopFolderKey), folder.path().string());

    // Nothing that plays: the loops stay as they were.
    drop({ elsewhere.path() / "notes.txt" });
    EXPECT_EQ(loopNames(), (std::vector<std::string> { "s3.mp3", "s10.ogg" }));
}

TEST_F(LoopFolderScreenTest, TheGridsMenuOpensAFolderWithCtrlOAndGoesBackToTheBundle)
{
    useFolder({ "s0.wav" });
    open(5);
    // With this policy Qt builds the context menu from the widget's own actions, the same list
    // that menuAction() searches.
    EXPECT_EQ(grid().contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(menuAction("Open loop folder…").shortcut(), QKeySequence(QKeySequence::Open));
    // The hint on the empty grid names Ctrl+O in plain text, so the platform's standard key for
    // opening has to be that one.
    EXPECT_EQ(QKeySequence(QKeySequence::Open), QKeySequence("Ctrl+O"));

    testing::internal::CaptureStdout();
    menuAction("Back to the bundled loops").trigger();
    testing::internal::GetCapturedStdout();
    // The folder held one loop and the bundle holds five, so the count tells which of them the
    // grid is on.
    EXPECT_EQ(loopNames().size(), 5u);
    EXPECT_TRUE(everyTileShowsItsOwnImage());
    EXPECT_EQ(platform.defaults.valueForKey(AudioViewModel::loopFolderKey), std::nullopt);
}

TEST_F(LoopFolderScreenTest, TheFolderChooserStartsInTheLoopFolderElseAtHome)
{
    useFolder({ "s0.wav" });
    open(5);
    EXPECT_EQ(chooserStartFolder(), folder.path().string());
    // Cancelling the chooser leaves the loops as they were.
    EXPECT_EQ(loopNames(), (std::vector<std::string> { "s0.wav" }));

    testing::internal::CaptureStdout();
    menuAction("Back to the bundled loops").trigger();
    testing::internal::GetCapturedStdout();
    // If the working directory were the home folder, a chooser that was given no folder at all
    // could pass the next check.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    EXPECT_EQ(chooserStartFolder(), QDir::homePath().toStdString());
}

TEST_F(LoopFolderScreenTest, AnEmptyFolderShowsTheHintUntilLoopsArrive)
{
    useFolder({ "notes.txt" });
    open(2);
    // A remembered folder without loops stays empty; the two bundled loops do not step in for it.
    EXPECT_TRUE(grid().visibleCells().empty());
    EXPECT_TRUE(hintShows());
    TemporaryDirectory loops;
    std::ofstream(loops.path() / "s0.aiff") << "audio";
    ASSERT_TRUE(drop({ loops.path() }));
    EXPECT_EQ(grid().visibleCells().size(), 1u);
    EXPECT_FALSE(hintShows());
}

TEST_F(LoopFolderScreenTest, TilesDrawnFromTheSoundReplaceThePlaceholdersAsTheyArrive)
{
    TemporaryDirectory cache;
    QtLoopTiles tiles(cache.path());
    // The window finds its tiles through this process-wide pointer, so they are installed before
    // open().
    LoopTiles::install(&tiles);
    // These are real sounds, because the tiles are drawn by decoding the files.
    for (auto* name : { "s0.wav", "s1.wav", "s2.wav" })
        writeSoundFile(folder.path() / name, sine(440, 4410), SoundFormat::Wav16);
    platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    open(3);
    auto shown = [&](std::size_t index) {
        return dynamic_cast<ImageView&>(*grid().visibleCells().at(index)->viewWithTag(1)).image();
    };
    // Waiting runs the event loop, through which finished tiles reach the main thread. A plain
    // loop over the same condition would never see them.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (std::size_t index = 0; index < 3; ++index) {
            if (shown(index) == &tiles.placeholder())
                return false;
        }
        return true;
    }));
    // Compared by pointer: the grid must show the very object that the tiles give for this loop
    // and state.
    EXPECT_EQ(shown(1), tiles.tileForLoop(1, Url((folder.path() / "s1.wav").string()), TileState::Inactive));
    click(cell(1));
    // The lit picture is a tile of its own and may still have to be painted after the click, so
    // this check waits too.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown(1) == tiles.tileForLoop(1, Url((folder.path() / "s1.wav").string()), TileState::Active);
    }));
    // The window goes first, as it may still use the tiles. Then the pointer is cleared, before
    // `tiles` and `cache` end with the test; the other tests with services of their own close in
    // the same order.
    window.reset();
    LoopTiles::install(nullptr);
}

// The long first loop's tile is painted after the short ones: each tile still shows its own loop, and the
// grid shows them all as soon as the last one is ready, without waiting for more to come.
TEST_F(LoopFolderScreenTest, TheGridShowsEveryTileOnceTheLastOneIsReadyEachOnItsOwnLoop)
{
    TemporaryDirectory cache;
    QtLoopTiles tiles(cache.path());
    LoopTiles::install(&tiles);
    // Thirty seconds are 1,323,000 frames against the 4,410 of s1.wav, three hundred times as many
    // to decode, which is what makes this tile come last.
    writeSoundFile(folder.path() / "s0.wav", sine(110, 44100 * 30), SoundFormat::Wav16);
    writeSoundFile(folder.path() / "s1.wav", sine(440, 4410), SoundFormat::Wav16);
    auto halfSilent = sine(880, 8820);
    std::fill(halfSilent.samples.begin() + 8820, halfSilent.samples.end(), 0.0f);
    writeSoundFile(folder.path() / "s2.wav", halfSilent, SoundFormat::Wav16);
    platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    open(3);
    auto tileOf = [&](std::int64_t index) {
        auto file = Url((folder.path() / ("s" + std::to_string(index) + ".wav")).string());
        return tiles.tileForLoop(index, file, TileState::Inactive);
    };
    auto shown = [&](std::size_t index) {
        return dynamic_cast<ImageView&>(*grid().visibleCells().at(index)->viewWithTag(1)).image();
    };
    // Waits on the tiles and not on the grid. The checks below follow with no further turn of the
    // event loop, so a grid that put off its update would still show a placeholder and fail.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return tileOf(0) != &tiles.placeholder() && tileOf(1) != &tiles.placeholder()
            && tileOf(2) != &tiles.placeholder();
    }));
    std::vector<QImage> images;
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shown(index), tileOf(static_cast<std::int64_t>(index)));
        // Equal pointers show only that grid and tiles agree. The pixels are kept as well, to
        // prove that the three loops did not get one and the same picture.
        images.push_back(
            dynamic_cast<const QtImage&>(*tileOf(static_cast<std::int64_t>(index))).pixmap().toImage());
    }
    EXPECT_NE(images[0], images[1]);
    EXPECT_NE(images[1], images[2]);
    EXPECT_NE(images[0], images[2]);
    window.reset();
    LoopTiles::install(nullptr);
}

// One stroke of a hand drum: a burst of noise that dies away within a tenth of a second, in a file of
// half a second, as the samples of a kit come.
Signal drumHit(unsigned seed)
{
    constexpr unsigned rate = 44100;
    // Two channels of rate / 2 frames each: 44,100 samples, which are 22,050 frames or half a
    // second.
    Signal hit { rate, 2, std::vector<float>(2 * rate / 2) };
    std::minstd_rand noise(seed);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    for (std::size_t frame = 0; frame < hit.frameCount(); ++frame) {
        // The envelope falls by a factor of e every 0.02 * rate = 882 frames. After a tenth of a
        // second, at frame 4,410, it is exp(-5), about 0.007 of its start.
        float value = sample(noise) * static_cast<float>(std::exp(-static_cast<double>(frame) / (0.02 * rate)));
        hit.samples[2 * frame] = hit.samples[2 * frame + 1] = value;
    }
    return hit;
}

TEST_F(LoopFolderScreenTest, TheTilesOfAKitTellItsSamplesApart)
{
    TemporaryDirectory cache;
    QtLoopTiles tiles(cache.path());
    LoopTiles::install(&tiles);
    const std::vector<std::string> names
        = { "BongoHi-Hardest.wav", "BongoHi-Soft.wav", "BongoHi-Softest.wav", "BongoLo-Hardest.wav" };
    // Seeds begin at 1 because minstd_rand treats a seed of 0 as 1: counting from 0 would give the
    // first two files the same noise.
    for (std::size_t index = 0; index < names.size(); ++index)
        writeSoundFile(folder.path() / names[index], drumHit(static_cast<unsigned>(index) + 1), SoundFormat::Wav16);
    platform.defaults.setObject(folder.path().string(), AudioViewModel::loopFolderKey);
    open(static_cast<int>(names.size()));

    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(cell(index).toolTip().toStdString(), names[index]);
        // What tells them apart is at their ends: the names show whole, less the extension.
        auto name = QFileInfo(QString::fromStdString(names[index])).completeBaseName();
        EXPECT_EQ(tileCaption(name), name);
    }

    // The hit's decay reaches across a sixth of the tile, not a bar or two at its left edge.
    auto decoded = decodeAudioFile((folder.path() / names.front()).string(), 8000);
    ASSERT_FALSE(decoded.isError());
    auto heights = tileWaveformHeights(decoded.value(), tileWaveformBars);
    // A sixth of the half second is 0.083 s, where drumHit() has decayed to exp(-4.2), about 0.015
    // of its start. Heights in plain proportion to the samples would be far below 0.25 there, so
    // this holds the waveform to showing quiet parts taller than that.
    EXPECT_GE(std::count_if(heights.begin(), heights.end(), [](double height) { return height >= 0.25; }), 8);
    window.reset();
    LoopTiles::install(nullptr);
}

TEST(TileCaption, IsCutAtItsEndAndKeepsTheNumberThatEndsIt)
{
    const QString ellipsis = QString::fromUtf8("\u2026");
    EXPECT_EQ(tileCaption("kick10"), "kick10");
    // A number at the end is kept behind the ellipsis, without the space before it, so that "...
    // 12" and "... 13" still differ once they are cut. How many letters fit is left open; only the
    // first few are checked.
    auto numbered = tileCaption("Funky breakbeat with ghost notes 12");
    EXPECT_TRUE(numbered.startsWith("Funky b") && numbered.endsWith(ellipsis + "12")) << numbered.toStdString();
    auto plain = tileCaption("Funky breakbeat with ghost notes");
    EXPECT_TRUE(plain.startsWith("Funky b") && plain.endsWith(ellipsis)) << plain.toStdString();
}

TEST_F(LoopFolderScreenTest, TheWatchedFolderAddsAndRemovesTilesAndTheLitLoopStaysLit)
{
    QtFolderWatcher watcher;
    FolderWatcher::install(&watcher);
    useFolder({ "s1.wav", "s3.wav" });
    // Images for five positions are made though the folder has two loops. activeTiles() knows a
    // lit tile by the image of its position, so there must be one for each place the loop can move
    // to.
    open(5);
    click(cell(1));
    // Waits for the names and for the number of tiles, as the change reaches the list some time
    // after the file system has it.
    auto loopsAre = [&](std::vector<std::string> names) {
        return QTest::qWaitFor(
            [&] { return loopNames() == names && grid().visibleCells().size() == names.size(); }, 1000);
    };
    testing::internal::CaptureStdout();
    std::ofstream(folder.path() / "s2.wav") << "audio";
    EXPECT_TRUE(loopsAre({ "s1.wav", "s2.wav", "s3.wav" }));
    // The remembered key is the loop's position, not its file name. s3.wav was clicked at position
    // 1 and moves to 2 when s2.wav comes in before it, so "s2" here means s3.wav.
    EXPECT_EQ(platform.defaults.textForKey(AudioViewModel::activeLoopKey), "s2");
    EXPECT_THAT(activeTiles(), testing::ElementsAre(2));

    std::filesystem::remove(folder.path() / "s1.wav");
    EXPECT_TRUE(loopsAre({ "s2.wav", "s3.wav" }));
    // With s1.wav gone, s3.wav moves back from position 2 to 1. Removing s3.wav itself, next,
    // leaves nothing lit and clears the key.
    EXPECT_EQ(platform.defaults.textForKey(AudioViewModel::activeLoopKey), "s1");
    std::filesystem::remove(folder.path() / "s3.wav");
    EXPECT_TRUE(loopsAre({ "s2.wav" }));
    EXPECT_EQ(platform.defaults.valueForKey(AudioViewModel::activeLoopKey), std::nullopt);
    testing::internal::GetCapturedStdout();
    window.reset();
    FolderWatcher::install(nullptr);
}

TEST_F(LoopFolderScreenTest, AFileCopiedInSlowlyArrivesOnceItIsWritten)
{
    QtFolderWatcher watcher;
    FolderWatcher::install(&watcher);
    useFolder({ "s1.wav" });
    open(1);
    testing::internal::CaptureStdout();
    {
        // Slower than the changes settle.
        std::ofstream copy(folder.path() / "s2.wav");
        // The file stays open through all four waits, 1.6 seconds in all. Since each wait outlasts
        // the settling, a watcher that went by quiet time alone would let the half-written file
        // in. The end of this block closes the stream, and only then may the loop appear.
        for (int part = 0; part < 4; ++part) {
            // Without the flush the text would stay in the stream's buffer and the file on disk
            // would not grow between the waits.
            copy << "audio" << std::flush;
            QTest::qWait(400);
            EXPECT_EQ(loopNames(), std::vector<std::string> { "s1.wav" }) << part;
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return loopNames() == std::vector<std::string> { "s1.wav", "s2.wav" }; }));
    testing::internal::GetCapturedStdout();
    window.reset();
    FolderWatcher::install(nullptr);
}

TEST_F(LoopFolderScreenTest, TheWatchGoesOnWhenTheFolderGoesAwayAndComesBack)
{
    QtFolderWatcher watcher;
    FolderWatcher::install(&watcher);
    useFolder({ "s1.wav" });
    open(1);
    auto path = folder.path();
    auto aside = path.string() + ".aside";
    // Each comeBack has to leave the folder at `path` with s1.wav, because the next case starts
    // from there.
    struct Case {
        const char* how;
        std::function<void()> goAway;
        std::function<void()> comeBack;
    };
    for (const auto& [how, goAway, comeBack] : std::initializer_list<Case> {
             { "deleted and made again", [&] { std::filesystem::remove_all(path); },
                 [&] {
                     std::filesystem::create_directory(path);
                     std::ofstream(path / "s1.wav") << "audio";
                 } },
             { "replaced by a file",
                 [&] {
                     // Something still exists at the path here, so asking only whether the path
                     // exists would not notice that the folder is gone.
                     std::filesystem::remove_all(path);
                     std::ofstream(path) << "not a folder";
                 },
                 [&] {
                     std::filesystem::remove(path);
                     std::filesystem::create_directory(path);
                     std::ofstream(path / "s1.wav") << "audio";
                 } },
             { "renamed away and back", [&] { std::filesystem::rename(path, aside); },
                 [&] { std::filesystem::rename(aside, path); } },
         }) {
        SCOPED_TRACE(how);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        goAway();
        // A folder that cannot be read empties the list, and the line under the grid gives the
        // reason. The loops of the bundle do not take its place.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loopNames().empty(); }));
        EXPECT_THAT(skippedLine(), HasSubstr("cannot read the folder"));
        comeBack();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loopNames() == std::vector<std::string> { "s1.wav" }; }));
        // Loops put into the folder that came back arrive too.
        std::ofstream(path / "s2.wav") << "audio";
        EXPECT_TRUE(QTest::qWaitFor([&] { return loopNames() == std::vector<std::string> { "s1.wav", "s2.wav" }; }));
        // Takes the extra loop away again, so that the next case also begins with s1.wav alone.
        std::filesystem::remove(path / "s2.wav");
        EXPECT_TRUE(QTest::qWaitFor([&] { return loopNames() == std::vector<std::string> { "s1.wav" }; }));
        testing::internal::GetCapturedStdout();
        auto said = testing::internal::GetCapturedStderr();
        auto line = "tilebeat: loop folder '" + path.string() + "' is gone: its loops come back when it does\n";
        auto first = said.find(line);
        EXPECT_NE(first, std::string::npos) << said;
        // The message must come once for each disappearance, however long the folder stays away.
        // If it was not found at all, first + 1 wraps round to 0 and this searches the whole text
        // again, so only the check above fails.
        EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
    }
    window.reset();
    FolderWatcher::install(nullptr);
}

TEST_F(LoopFolderScreenTest, APlayheadCrossesTheSoundingTileAndTheClockRestsWhenItEnds)
{
    QtFrameClock clock;
    FrameClock::install(&clock);
    open(5);
    EXPECT_FALSE(clock.isRunning());
    auto& playhead = grid().playhead();
    click(cell(4));
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(playhead.isVisible());
    // geometry() is in the coordinates of the playhead's parent, so the tile's rectangle is mapped
    // there before the two are compared.
    QRect tile(cell(4).mapTo(playhead.parentWidget(), QPoint()), cell(4).size());
    EXPECT_TRUE(tile.contains(playhead.geometry()));
    EXPECT_TRUE(playhead.geometry().contains(grid().playheadLine()));
    int start = grid().playheadLine().x();

    // The fake player only reports a position; it takes a tick of the clock to move the line.
    // Halfway through the loop the line belongs at the middle of the tile, give or take three
    // pixels.
    platform.engine.player(4).fraction = 0.5;
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid().playheadLine().x() > start; }, 1000));
    EXPECT_NEAR(grid().playheadLine().center().x(), tile.center().x(), 3);

    // Nothing stops the clock from outside: it has to come to rest because no loop is sounding any
    // more.
    platform.engine.player(4).reachEnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clock.isRunning(); }, 1000));
    EXPECT_FALSE(playhead.isVisible());
    window.reset();
    FrameClock::install(nullptr);
}

TEST_F(LoopFolderScreenTest, ThePlayheadShowsOnlyWhileItsTileIsWholeInSight)
{
    QtFrameClock clock;
    FrameClock::install(&clock);
    open(30);
    auto& playhead = grid().playhead();
    click(cell(0));
    EXPECT_TRUE(playhead.isVisible());

    auto& scrolling = *grid().verticalScrollBar();
    // If all thirty tiles fitted in the window, nothing could scroll out of sight and the test
    // would prove nothing.
    ASSERT_GT(scrolling.maximum(), 0);
    scrolling.setValue(scrolling.maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playhead.isVisible(); }, 1000));
    // The loop has gone on sounding out of sight, so scrolling back is enough to bring the
    // playhead back, without another click.
    scrolling.setValue(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return playhead.isVisible(); }, 1000));
    QRect tile(cell(0).mapTo(playhead.parentWidget(), QPoint()), cell(0).size());
    EXPECT_TRUE(tile.contains(playhead.geometry()));
    window.reset();
    FrameClock::install(nullptr);
}

} // namespace

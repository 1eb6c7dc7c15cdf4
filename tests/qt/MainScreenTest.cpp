/*
 * Drives the main screen through the mouse, the keyboard and the controller's own calls, then
 * compares what tiles, labels and controls show with what the fake engine, tempi and defaults
 * hold. Stored settings and altered resource files are put in place before open(), so that the
 * screen meets them while it loads; a test that opens twice looks its cells and controls up again.
 * A paint-event filter and a few colour helpers judge what is really drawn: repainted tiles, focus
 * rings, text contrast, the busy indicator. Two tests stand apart: one checks size classes without
 * a window, the other expects loading to end the process.
 */
#include "platform/qt/QtSlider.h"
#include "screens/main/SliderMapping.h"
#include "tests/qt/MainScreenFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <map>
#include <set>

using namespace tilebeat;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using MainScreenTest = MainScreenFixture;

// Five loops fill a row of three and a row of two, so tiles 0 and 2 share a top edge and tile 3
// starts again below tile 0. QRect::bottom() is top + height - 1, hence the + 1 in the height
// check; the 10 is the margin under the last row.
TEST_F(MainScreenTest, OpensAPortraitWindowWithOneTilePerLoopThreeARow)
{
    open(5);
    EXPECT_EQ(window->windowTitle(), "tilebeat");
    EXPECT_EQ(window->width(), 400);
    // The window is as tall as the two rows.
    EXPECT_EQ(grid().viewport()->height(), cell(4).geometry().bottom() + 1 + 10);
    ASSERT_EQ(grid().visibleCells().size(), 5u);
    EXPECT_TRUE(everyTileShowsItsOwnImage());
    EXPECT_THAT(activeTiles(), IsEmpty());
    EXPECT_EQ(cell(0).y(), cell(2).y());
    EXPECT_GT(cell(3).y(), cell(2).y());
    EXPECT_EQ(cell(3).x(), cell(0).x());
    EXPECT_EQ(cell(2).accessibleName(), "Loop 2, s2.mp3");
}

// A tile is lit only when the stored value is text equal to a loop's name, and the current loop
// follows the same rule.
TEST_F(MainScreenTest, TheStoredKeyAloneMarksTheActiveTile)
{
    struct Case {
        std::optional<DefaultsValue> stored;
        std::vector<std::int64_t> active;
        std::int64_t currentPlayerIndex;
    };
    // With five loops, "s9" names none of them. "s02" would pass if the number were parsed out of
    // the text, and the integer 2 if the type were ignored; both must leave the grid dark and the
    // current loop at -1.
    const Case cases[] = {
        { std::nullopt, {}, -1 },
        { DefaultsValue("s2"), { 2 }, 2 },
        { DefaultsValue("s9"), {}, -1 },
        { DefaultsValue("s02"), {}, -1 },
        { DefaultsValue(std::int64_t(2)), {}, -1 },
    };
    for (const auto& test : cases) {
        // Without this the key of the case before would still be there for the case that stores
        // nothing.
        platform.defaults.values.clear();
        if (test.stored)
            platform.defaults.setObject(*test.stored, "fileNameActive");
        open(5);
        EXPECT_EQ(activeTiles(), test.active);
        EXPECT_TRUE(everyTileShowsItsOwnImage());
        EXPECT_EQ(currentLoop(), test.currentPlayerIndex);
    }
    // The last case lights nothing, so the name has no ", active" at its end.
    EXPECT_EQ(cell(2).accessibleName(), "Loop 2, s2.mp3");
}

// Follows one tap into the engine, the stored key, the tile images, the current loop and the
// accessible name, which all have to agree.
TEST_F(MainScreenTest, ATapPlaysItsLoopAndRebuildsTheGrid)
{
    open(5);
    click(cell(3));
    EXPECT_TRUE(platform.engine.player(3).playing);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s3");
    EXPECT_THAT(activeTiles(), ElementsAre(3));
    EXPECT_TRUE(everyTileShowsItsOwnImage());
    EXPECT_EQ(currentLoop(), 3);
    EXPECT_EQ(cell(3).accessibleName(), "Loop 3, s3.mp3, active");

    // A tap on the lit tile plays its loop again and does not switch it off: the count of plays
    // goes from 1 to 2 and the tile stays lit.
    click(cell(3));
    EXPECT_EQ(platform.engine.player(3).plays, 2);
    EXPECT_THAT(activeTiles(), ElementsAre(3));

    // Only one loop sounds at a time here: starting loop 1 ends loop 3 and moves the light with
    // it.
    click(cell(1));
    EXPECT_TRUE(platform.engine.player(1).playing);
    EXPECT_FALSE(platform.engine.player(3).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(1));
    EXPECT_EQ(currentLoop(), 1);
}

// Which tiles of the grid are painted: their cells' widgets, by their place among the cells on show.
class PaintedTiles : public QObject {
public:
    // Keeps a reference to the grid, which has to outlive this object, and watches only the cells
    // that exist now.
    explicit PaintedTiles(const QtCollectionView& grid)
        : m_grid(grid)
    {
        // Qt sends a paint event to each widget by itself, so a cell's children need the filter as
        // well: an image drawn by a child would otherwise go unnoticed.
        for (auto* cell : grid.visibleCells()) {
            for (auto* widget : cell->findChildren<QWidget*>())
                widget->installEventFilter(this);
            cell->installEventFilter(this);
        }
    }
    std::set<std::int64_t> tiles() const { return m_tiles; }

protected:
    // Returns false in every case, so the watched widgets still get their events and paint as
    // usual.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const auto& cells = m_grid.visibleCells();
        for (std::size_t index = 0; index < cells.size(); ++index) {
            // The cast holds because the filter is installed on widgets only. A paint of a child
            // counts for the cell around it, and the set keeps a tile once however often it is
            // painted.
            if (object == cells[index] || cells[index]->isAncestorOf(static_cast<QWidget*>(object)))
                m_tiles.insert(static_cast<std::int64_t>(index));
        }
        return false;
    }

private:
    const QtCollectionView& m_grid;
    std::set<std::int64_t> m_tiles;
};

TEST_F(MainScreenTest, ATapKeepsEveryTileInItsCellAndPaintsOnlyTheTilesWhoseLookChanged)
{
    open(5);
    click(cell(3));
    // Lets the repaints of the first tap happen before the watching starts; otherwise they would
    // be counted for the second.
    QApplication::processEvents();
    // A copy of the list, not a reference to it, so that the comparison below can tell when the
    // grid has put other widgets in its cells.
    auto cells = grid().visibleCells();
    PaintedTiles painted(grid());

    click(cell(1));
    QApplication::processEvents();
    // The same widgets in the same order. This also gives the paint check its worth, as widgets
    // made after the filter was installed would paint unseen.
    EXPECT_EQ(grid().visibleCells(), cells);
    // Tile 3 goes dark and tile 1 lights up; tiles 0, 2 and 4 look as before and must not be
    // painted.
    EXPECT_THAT(painted.tiles(), ElementsAre(1, 3));
}

TEST_F(MainScreenTest, ALoopStartedFromOutsideTheGridLightsItsTile)
{
    // Stored before opening, this makes loop 2 the current one without a tap.
    platform.defaults.setObject(DefaultsValue("s2"), "fileNameActive");
    open(5);
    // Stop darkens the tile, yet loop 2 stays the one that an outside play starts, as the trigger
    // shows below.
    click(child<QAbstractButton>("stopButton"));
    ASSERT_THAT(activeTiles(), IsEmpty());

    // The remote trigger, as the transport and the media keys fire it, plays the current loop.
    testing::internal::CaptureStdout();
    platform.interAppAudio.madeTriggers.back()->fire();
    // Gives anything the trigger leaves to the event loop its turn before the checks.
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(platform.engine.player(2).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(2));
    EXPECT_TRUE(everyTileShowsItsOwnImage());
}

TEST_F(MainScreenTest, ATapWhileTheAudioEngineIsStoppedChangesNothing)
{
    open(5);
    platform.engine.running = false;
    // Opening the window may have called the engine already, so the tap is measured against this
    // count and not against zero.
    auto callsBefore = platform.engine.calls.size();
    click(cell(2));
    EXPECT_EQ(platform.engine.calls.size(), callsBefore);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
    EXPECT_THAT(activeTiles(), IsEmpty());
}

TEST_F(MainScreenTest, ALoopThatCannotBeReadIsSaidInTheWindowAndNoTileCanPlay)
{
    open(5);
    EXPECT_FALSE(child<QLabel>("lblLoadError").isVisible());

    // Set before the second open, because the files are read while the screen loads.
    platform.engine.unreadableFiles = { "s3.mp3" };
    testing::internal::CaptureStderr();
    open(5);
    testing::internal::GetCapturedStderr();
    auto& message = child<QLabel>("lblLoadError");
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(message.text(), "Cannot read the loop s3.mp3: cannot read /bundle/s3.mp3");
    // Three tiles and not four: the list ends at the unreadable loop instead of leaving out that
    // one alone. The tiles that remain are disabled too.
    ASSERT_EQ(grid().visibleCells().size(), 3u);
    for (auto* tile : grid().visibleCells())
        EXPECT_FALSE(tile->isEnabled());
    click(cell(1));
    EXPECT_FALSE(controller().loopControls().isPlaying());
}

// Stop undoes what a tap does: the loop ends, the key is removed from the defaults rather than set
// to an empty text, and the tile gets its inactive image back.
TEST_F(MainScreenTest, StopClearsTheKeyRebuildsTheGridAndStopsEveryLoop)
{
    open(5);
    click(cell(2));
    ASSERT_THAT(activeTiles(), ElementsAre(2));
    click(child<QAbstractButton>("stopButton"));
    EXPECT_FALSE(platform.engine.player(2).playing);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
    EXPECT_THAT(activeTiles(), IsEmpty());
    EXPECT_TRUE(everyTileShowsItsOwnImage());
}

TEST_F(MainScreenTest, TilesAreSizedFromTheWindowWidthAndKeepThreeARow)
{
    // Seven loops reach a third row, so tile 6 can show that each row starts at the same left
    // edge.
    open(7);
    struct Case {
        int width;
        int side;
    };
    // 375 / 3 - 10 - 10 = 105; the wide window is regular, so the size class change lays out anew.
    const Case cases[] = { { 375, 105 }, { 450, 130 }, { 720, 220 }, { 400, 113 } };
    // The other widths follow the same sum: 450 / 3 - 20 = 130, 720 / 3 - 20 = 220, and 400 / 3 -
    // 20 = 113.3, which shows as 113 whole pixels.
    for (const auto& test : cases) {
        window->resize(test.width, 720);
        // The new size is laid out through the event loop, so the cells are measured only after it
        // has run.
        QCoreApplication::processEvents();
        SCOPED_TRACE(test.width);
        EXPECT_EQ(cell(0).size(), QSize(test.side, test.side));
        EXPECT_EQ(cell(0).x(), 10);
        EXPECT_EQ(cell(0).y(), 10);
        EXPECT_EQ(cell(2).y(), cell(0).y());
        EXPECT_EQ(cell(3).x(), cell(0).x());
        EXPECT_EQ(cell(6).x(), cell(0).x());
    }
}

TEST_F(MainScreenTest, RowsThatFitNeitherScrollNorShowAScrollBar)
{
    // Five tiles: their sides and the second row's top are fractions of a pixel, rounded apart.
    open(5);
    // A scroll bar's maximum is the distance that can be scrolled. Content taller than the
    // viewport by a single rounded-up pixel would already make it 1.
    EXPECT_EQ(grid().verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(grid().verticalScrollBar()->isVisible());
}

TEST_F(MainScreenTest, ManyLoopsScrollAndStillSitThreeARow)
{
    open(20);
    EXPECT_TRUE(grid().verticalScrollBar()->isVisible());
    // The screen has no room for every row: the window ends on the last whole row it has room for.
    auto rowEnd = [&](std::size_t index) { return cell(index).geometry().bottom() + 1 + 10; };
    auto viewport = grid().viewport()->height();
    // frameGeometry() counts the title bar and borders that the desktop adds, which also have to
    // fit on the screen.
    EXPECT_LE(window->frameGeometry().height(), window->screen()->availableGeometry().height());
    // How many rows fit depends on the screen, so any end from the first to the fifth row will do.
    // A height that cuts through a row equals none of them.
    EXPECT_TRUE(viewport == rowEnd(0) || viewport == rowEnd(3) || viewport == rowEnd(6)
        || viewport == rowEnd(9) || viewport == rowEnd(12))
        << viewport;
    // Here `row` is the index of a row's first tile: 0, 3, up to 18. Twenty loops leave tiles 18
    // and 19 in the last row, so 18 + 2 is out of range and the check of the third tile is
    // skipped.
    for (std::size_t row = 0; row < 20; row += 3) {
        EXPECT_EQ(cell(row).x(), 10);
        if (row + 2 < 20) {
            EXPECT_EQ(cell(row + 2).y(), cell(row).y());
        }
    }
}

TEST_F(MainScreenTest, TheSlidersStartAsTheLayoutSaysAndSetEveryLoop)
{
    open(3);
    auto& tempo = child<QtSlider>("tempoSlider");
    auto& volume = child<QtSlider>("volumeSlider");
    auto& tempoLabel = child<QLabel>("lblTempo");
    auto& volumeLabel = child<QLabel>("lblVolume");
    EXPECT_EQ(tempo.value(), 1.0f);
    EXPECT_EQ(tempo.minimumValue(), 0.5f);
    EXPECT_EQ(tempo.maximumValue(), 1.5f);
    EXPECT_EQ(volume.value(), 1.0f);
    EXPECT_EQ(volume.minimumValue(), 0.0f);
    EXPECT_EQ(volume.maximumValue(), 1.0f);
    // The expected texts come from the mapping functions themselves, so this checks that the
    // labels are filled on opening, before any slider moves.
    EXPECT_EQ(tempoLabel.text().toStdString(), deviationPercentText(tempo.value(), 0.5f, 1.5f));
    EXPECT_EQ(volumeLabel.text().toStdString(), tenScaleText(volume.value(), 0.0f, 1.0f));
    EXPECT_EQ(platform.engine.player(0).volume, 1.0);

    // The keyboard moves a slider by a hundredth of its range, Page Down by a tenth.
    QTest::keyClick(&tempo, Qt::Key_Right);
    QTest::keyClick(&volume, Qt::Key_PageDown);
    // One hundredth of the range 0.5 to 1.5 takes the tempo to 1.01. The label gives the deviation
    // as a share of half the range: 0.01 / 0.5 = 2%.
    EXPECT_EQ(tempoLabel.text(), "+2%");
    // A tenth down from 1.0 is 0.9, which is 9 on the label's scale of ten.
    EXPECT_EQ(volumeLabel.text(), "9");
    // A slider acts on all loops, whether they play or not; nothing has been tapped here.
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_FLOAT_EQ(static_cast<float>(platform.engine.outputRate(index)), 1.01f);
        EXPECT_FLOAT_EQ(static_cast<float>(platform.engine.player(index).volume), 0.9f);
    }
}

TEST_F(MainScreenTest, TheSessionTempoShowsBesideTheTempoLabelWhateverMovesTheTempo)
{
    open(3);
    auto& tempoLabel = child<QLabel>("lblTempo");
    auto& sessionTempo = child<QLabel>("lblSessionTempo");
    EXPECT_EQ(tempi.files.size(), 3u);
    // With no tempo found yet the label is empty but stays visible.
    EXPECT_EQ(sessionTempo.text(), "");
    EXPECT_TRUE(sessionTempo.isVisible());

    // All three loops are at 120 and the slider is at 1.0, so the session tempo is 120 unchanged.
    tempi.findAll(120);
    EXPECT_EQ(sessionTempo.text(), "120.0 BPM");
    EXPECT_EQ(tempoLabel.text(), "0%");

    // The slider, then the controls as MIDI and the media keys move them.
    QTest::keyClick(&child<QtSlider>("tempoSlider"), Qt::Key_Right);
    EXPECT_EQ(tempoLabel.text(), "+2%");
    // 120 × 1.01 = 121.2. The tempo label shows +2% for the same step because it measures against
    // half the slider's range.
    EXPECT_EQ(sessionTempo.text(), "121.2 BPM");
    controller().loopControls().setTempo(1.25f);
    EXPECT_EQ(tempoLabel.text(), "+50%");
    // 120 × 1.25 = 150, and on the label 0.25 / 0.5 = 50%.
    EXPECT_EQ(sessionTempo.text(), "150.0 BPM");

    // The lit tile's own tempo, then with nothing lit the most common one again.
    tempi.tell(1, { 90, 4, TempoSource::Name });
    // Nothing is lit, and two of the three loops are still at 120, so the one at 90 does not
    // change the result.
    EXPECT_EQ(sessionTempo.text(), "150.0 BPM");
    click(cell(1));
    // The lit tile's 90 × 1.25 = 112.5.
    EXPECT_EQ(sessionTempo.text(), "112.5 BPM");
    click(child<QAbstractButton>("stopButton"));
    EXPECT_EQ(sessionTempo.text(), "150.0 BPM");

    // New tiles are unknown until their tempi are found.
    testing::internal::CaptureStdout();
    // Opens the loops again in the same window. The tempo of 1.25 is kept, as the last check shows
    // with 100 × 1.25 = 125.
    controller().loopControls().openBundledLoops();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sessionTempo.text(), "");
    tempi.findAll(100);
    EXPECT_EQ(sessionTempo.text(), "125.0 BPM");
}

TEST_F(MainScreenTest, TheBeatGridsControlsShowItsSettingsAndSetThemFromTheMouseAndTheKeyboard)
{
    // Values other than the ones chosen later in the test, stored before opening, so that the
    // controls are seen to load them.
    platform.defaults.setObject("beat", "quantize");
    platform.defaults.setObject(std::int64_t(3), "beatsPerBar");
    open(3);
    auto& match = child<QCheckBox>("matchTemposSwitch");
    auto& quantize = child<QComboBox>("quantizeControl");
    auto& beats = child<QSpinBox>("beatsPerBarStepper");
    auto& legato = child<QCheckBox>("legatoSwitch");
    auto& sessionTempo = child<QLabel>("lblSessionTempo");
    auto& controls = controller().loopControls();
    // The casts give the braced list a single element type, which it cannot deduce from pointers
    // to different widget classes.
    for (QWidget* widget : { static_cast<QWidget*>(&match), static_cast<QWidget*>(&quantize),
             static_cast<QWidget*>(&beats), static_cast<QWidget*>(&legato) })
        EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    EXPECT_FALSE(match.isChecked());
    EXPECT_EQ(quantize.currentText(), "Beat");
    EXPECT_EQ(beats.value(), 3);
    // The beats of a bar count only for Bar, legato only while a tap waits for a line.
    EXPECT_FALSE(beats.isEnabled());
    EXPECT_TRUE(legato.isEnabled());

    // Two loops at 120 against one at 90 make 120 the common tempo; the tapped loop 2 is the one
    // that differs from it.
    tempi.tell(0, { 120, 4, TempoSource::Name });
    tempi.tell(1, { 120, 4, TempoSource::Name });
    tempi.tell(2, { 90, 4, TempoSource::Name });
    click(cell(2));
    EXPECT_EQ(sessionTempo.text(), "90.0 BPM");
    click(match);
    EXPECT_TRUE(controls.gridSettings().matchTempos);
    EXPECT_EQ(platform.defaults.stored.at("matchTempos"), DefaultsValue(true));
    // Matching speeds loop 2 up from 90 to the common 120, a rate of 1.333, and the session tempo
    // then shows 120 in place of the loop's own 90.
    EXPECT_DOUBLE_EQ(platform.engine.outputRate(2), 120.0 / 90);
    EXPECT_EQ(sessionTempo.text(), "120.0 BPM");

    quantize.setFocus(Qt::TabFocusReason);
    // Sent as a key, not set in code, so the change takes the way of a user's. One step down from
    // Beat is Bar, which enables the beats control.
    QTest::keyClick(&quantize, Qt::Key_Down);
    EXPECT_EQ(controls.gridSettings().quantize, Quantize::Bar);
    EXPECT_TRUE(beats.isEnabled());
    QTest::keyClick(&beats, Qt::Key_Up);
    // One step up from the stored 3.
    EXPECT_EQ(controls.gridSettings().beatsPerBar, 4);
    EXPECT_EQ(beats.text(), "4 beats");
    click(legato);
    EXPECT_EQ(controls.gridSettings(),
        (GridSettings { .matchTempos = true, .quantize = Quantize::Bar, .beatsPerBar = 4, .legato = true }));
    EXPECT_EQ(platform.defaults.stored.at("quantize"), DefaultsValue("bar"));

    // Settings moved from elsewhere (MIDI) show, without coming back as a change of the controls.
    controls.setGridSettings({ .quantize = Quantize::Off, .beatsPerBar = 12 });
    EXPECT_FALSE(match.isChecked());
    EXPECT_EQ(quantize.currentText(), "Off");
    EXPECT_EQ(beats.value(), 12);
    EXPECT_FALSE(legato.isChecked());
    EXPECT_FALSE(legato.isEnabled());
    // Read again after the controls have changed: a control that reported its new value back could
    // have altered the settings.
    EXPECT_EQ(controls.gridSettings().beatsPerBar, 12);
    // Loop 2 is still lit, and without matching it is back at its own 90.
    EXPECT_EQ(sessionTempo.text(), "90.0 BPM");
}

TEST_F(MainScreenTest, TheKeyboardPlaysTheFocusedTileAndEscapeStops)
{
    open(5);
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Down);
    // The focus starts at tile 0: Right leads to 1, and Down adds a row of three, giving 4.
    EXPECT_EQ(grid().focusedItem(), 4);
    EXPECT_TRUE(child<QFrame>("focusRing").isVisible());
    EXPECT_EQ(child<QFrame>("focusRing").geometry().center(), cell(4).geometry().center());

    testing::internal::CaptureStdout();
    QTest::keyClick(&grid(), Qt::Key_Space);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(platform.engine.player(4).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(4));

    QTest::keyClick(&grid(), Qt::Key_Left);
    testing::internal::CaptureStdout();
    // Return plays the focused tile just as Space does; Left has moved the focus from 4 to 3.
    QTest::keyClick(&grid(), Qt::Key_Return);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(platform.engine.player(3).playing);

    // At once: within the key's own event, with no animation of the button first.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(platform.engine.player(3).playing);
    EXPECT_THAT(activeTiles(), IsEmpty());
}

TEST_F(MainScreenTest, AGateTilePlaysWhileTheMouseButtonOrTheKeyIsHeld)
{
    open(5);
    controller().loopControls().setTileMode(2, PlayMode::Gate);
    auto& gate = platform.engine.player(2);
    testing::internal::CaptureStdout();
    // Press and release are sent apart, since a whole click would start and end the gate before it
    // could be checked.
    QTest::mousePress(&cell(2), Qt::LeftButton);
    EXPECT_TRUE(gate.playing);
    EXPECT_THAT(activeTiles(), ElementsAre(2));
    // Released off the tile, it still ends.
    QTest::mouseRelease(&cell(2), Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_FALSE(gate.playing);
    EXPECT_THAT(activeTiles(), IsEmpty());

    // A held key repeats; the gate sounds from the first press to the release.
    grid().setFocus();
    // From tile 0 two steps right reach tile 2, the gate.
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyPress(&grid(), Qt::Key_Space);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The last argument marks the event as an auto-repeat, which is how a held key differs
        // from one pressed anew.
        QKeyEvent autoRepeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(&grid(), &autoRepeat);
    }
    EXPECT_TRUE(gate.playing);
    // One play from the mouse and one from the key; the three repeats add none.
    EXPECT_EQ(gate.plays, 2);
    QTest::keyRelease(&grid(), Qt::Key_Space);
    EXPECT_FALSE(gate.playing);

    // A tile in another mode plays from its click, as before.
    QTest::mousePress(&cell(1), Qt::LeftButton);
    // Outside gate mode the press alone starts nothing; the loop starts on release.
    EXPECT_FALSE(platform.engine.player(1).playing);
    QTest::mouseRelease(&cell(1), Qt::LeftButton);
    EXPECT_TRUE(platform.engine.player(1).playing);
    testing::internal::GetCapturedStdout();
}

TEST_F(MainScreenTest, ATileThatWaitsForTheBarBlinksUntilItStartsOrIsCancelled)
{
    open(5);
    auto& controls = controller().loopControls();
    controls.setGridSettings({ .quantize = Quantize::Bar });
    // Gives every loop a tempo before the taps that are to wait for a bar line.
    tempi.findAll(120);
    // Nothing sounds yet, so this loop starts at once. The next tap finds a loop playing and has
    // to wait for the line.
    click(cell(0));
    click(cell(3));
    EXPECT_EQ(cell(3).accessibleName(), "Loop 3, s3.mp3, waiting");
    EXPECT_EQ(cell(0).accessibleName(), "Loop 0, s0.mp3, active");
    // Lit and dark in turn, beside the tile that sounds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeTiles() == std::vector<std::int64_t> { 0 }; }));
    // Seeing tile 3 dark and then lit again proves a blink; either state alone could be a steady
    // one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeTiles() == std::vector<std::int64_t> { 0, 3 }; }));

    // A second tap on a waiting tile cancels the wait and leaves the sounding loop as it was.
    click(cell(3));
    EXPECT_EQ(cell(3).accessibleName(), "Loop 3, s3.mp3");
    // Leaves a blink that was not ended time to light the tile again before the check.
    QTest::qWait(600);
    EXPECT_THAT(activeTiles(), ElementsAre(0));

    click(cell(2));
    testing::internal::CaptureStdout();
    // The fake engine has no clock of its own to wait for here: the test says when the line comes.
    // Loop 2 then starts and loop 0 ends.
    platform.engine.reachLine();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cell(2).accessibleName(), "Loop 2, s2.mp3, active");
    QTest::qWait(600);
    EXPECT_THAT(activeTiles(), ElementsAre(2));
}

// The theme's amber, which marks the focus.
bool isAmber(QColor colour)
{
    // Each channel may be off by up to 11, so red from 231 to 253 passes. Colours slightly changed
    // by blending still count as amber.
    return std::abs(colour.red() - 0xf2) < 12 && std::abs(colour.green() - 0xb3) < 12
        && std::abs(colour.blue() - 0x5b) < 12;
}

TEST_F(MainScreenTest, EveryControlShowsARingWhileItHasTheFocus)
{
    // Every control enabled: the beats of a bar and legato are only with Bar.
    platform.defaults.setObject("bar", "quantize");
    open(3);
    for (auto name : { "stopButton", "webBtn", "tempoSlider", "volumeSlider", "quantizeControl",
             "beatsPerBarStepper", "legatoSwitch", "matchTemposSwitch" }) {
        SCOPED_TRACE(name);
        auto& control = child<QWidget>(name);
        // The left edge, half-way down, where a ring passes.
        auto edge = [&] { return control.grab().toImage().pixelColor(0, control.height() / 2); };
        // Moves the focus elsewhere first: the pixel must not be amber already, or the check after
        // it would prove nothing.
        child<QWidget>("collectionView").setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(isAmber(edge())) << edge().name().toStdString();
        control.setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(isAmber(edge())) << edge().name().toStdString();
    }
}

TEST_F(MainScreenTest, AFocusedButtonKeepsItsFaceAndShowsTheRingOnlyAtItsEdge)
{
    open(3);
    auto& stop = child<QWidget>("stopButton");
    auto& web = child<QWidget>("webBtn");
    // Inside the button, beside its label, where no ring passes.
    auto face = [](QWidget& button) { return button.grab().toImage().pixelColor(24, button.height() / 2); };
    // Taken before either button has the focus, as the colours to compare with.
    auto stopFace = face(stop), webFace = face(web);
    // Tabbing there from the control before Stop, as the style draws its keyboard marks only for the
    // keyboard.
    child<QWidget>("syncLead").setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Without the focus the face would be unchanged anyway, so the comparison only means something
    // once this holds.
    ASSERT_TRUE(stop.hasFocus());
    EXPECT_EQ(face(stop), stopFace) << face(stop).name().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(web.hasFocus());
    EXPECT_EQ(face(web), webFace) << face(web).name().toStdString();
}

// How far apart two colours are to the eye: 1 for the same, 21 for black on white; text wants 4.5.
double contrast(QColor first, QColor second)
{
    // Relative luminance: each channel is turned from its sRGB value into linear light and
    // weighted, with green counting most and blue least. Black gives 0 and white gives 1.
    auto luminance = [](QColor colour) {
        auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
            + 0.0722 * linear(colour.blueF());
    };
    // The braced form of std::minmax returns a pair of values. The form with two arguments returns
    // references, which would dangle here, as both luminances are temporaries.
    auto [darker, lighter] = std::minmax({ luminance(first), luminance(second) });
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21. The 0.05 also keeps the division away
    // from zero.
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour that most of the widget's pixels have.
QColor background(QWidget& widget)
{
    // The widget needs a size above zero: with no pixels there would be no entry for the search
    // below to return.
    auto shot = widget.grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& first, auto& second) {
        return first.second < second.second;
    })->first);
}

TEST_F(MainScreenTest, TheGridsMenuAndTheFolderChooserAreReadable)
{
    open(3);
    // The grid's context menu, as its right click shows it.
    QMenu menu(&grid());
    menu.addActions(grid().actions());
    // The menu is never shown, so the style sheet has to be applied by hand before its palette and
    // size are used.
    menu.ensurePolished();
    menu.adjustSize();
    EXPECT_GE(contrast(background(menu), menu.palette().color(QPalette::WindowText)), 4.5);

    // Qt's own folder chooser, which desktops without a chooser of their own get.
    QFileDialog chooser(&grid(), "Open loop folder");
    // The native chooser is not made of Qt widgets, so findChild() would find no list and no text
    // field in it.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.resize(600, 400);
    chooser.show();
    QCoreApplication::processEvents();
    for (auto* part : std::initializer_list<QWidget*> {
             &chooser, chooser.findChild<QTreeView*>(), chooser.findChild<QLineEdit*>() }) {
        ASSERT_TRUE(part);
        SCOPED_TRACE(part->metaObject()->className());
        // The dialog itself draws text in the palette's WindowText, while the list and the text
        // field use Text.
        auto text = part->palette().color(part == &chooser ? QPalette::WindowText : QPalette::Text);
        EXPECT_GE(contrast(background(*part), text), 4.5)
            << background(*part).name().toStdString() << " " << text.name().toStdString();
    }
}

TEST_F(MainScreenTest, TheBusyIndicatorIsInTheThemesColours)
{
    open(3);
    auto& navigation = window->navigationController();
    // The indicator sits in the navigation bar, and a widget in a hidden parent does not show.
    navigation.navigationBar().setHidden(false);
    auto& indicator = navigation.navigationBar().busyIndicator();
    indicator.setVisible(true);
    QCoreApplication::processEvents();
    auto& bar = child<QWidget>("busyIndicator");
    // Lets the indicator draw itself before its picture is taken.
    QTest::qWait(100);
    auto shot = bar.grab().toImage();
    int amber = 0;
    // The bright blue of the desktop's default highlight, or anything as blue.
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            auto colour = shot.pixelColor(x, y);
            amber += isAmber(colour) ? 1 : 0;
            // Blue has to exceed red by more than 16, so greys and colours with a faint blue tint
            // are not counted.
            blue += colour.blue() > colour.red() + 16 ? 1 : 0;
        }
    }
    EXPECT_GT(amber, 0);
    EXPECT_EQ(blue, 0);
}

// A second screen, as the information page is: it shows the navigation bar while it is visible.
struct SecondScreen final : ViewControllerBase {
    // Bound by name to the label "caption" in the layout that the tests write as Second.ui.
    Outlet<Label> caption { *this, "caption" };

    void viewWillAppear(bool animated) override
    {
        ViewControllerBase::viewWillAppear(animated);
        navigationController()->navigationBar().setHidden(false);
    }
    // Hides the bar again on leaving, so the main screen comes back without it, as it was on
    // opening.
    void viewWillDisappear(bool animated) override
    {
        ViewControllerBase::viewWillDisappear(animated);
        navigationController()->navigationBar().setHidden(true);
    }
};

TEST_F(MainScreenTest, TheWebButtonFollowsTheSegueAndTheBarHidesAgainOnReturn)
{
    makeResources(3);
    writeResource("Second.ui", R"(<ui version="4.0"><widget class="QWidget" name="second">
        <property name="windowTitle"><string>About tilebeat</string></property>
        <widget class="QLabel" name="caption"/></widget></ui>)");
    open(3);
    // Runs whatever the opening has queued, so that the output captured at the end comes from the
    // return alone.
    QCoreApplication::processEvents();
    // Set after those events have run, so only the request made on the return meets the restricted
    // status.
    tracking.available = true;
    tracking.status = TrackingAuthorizationStatus::Restricted;
    auto& navigation = window->navigationController();
    // Ties the segue's name to the layout "Second" and to a function that makes its controller. It
    // has to be registered before the click that follows it.
    navigation.registerSegue(
        "ViewController2WebView", "Second", [] { return std::make_unique<SecondScreen>(); });
    auto& bar = navigation.navigationBar();
    EXPECT_TRUE(bar.isHidden());

    click(child<QAbstractButton>("webBtn"));
    auto* second = dynamic_cast<SecondScreen*>(navigation.topViewController());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->caption.isConnected());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.title(), "About tilebeat");
    EXPECT_TRUE(bar.backButton().isVisible());

    click(bar.backButton());
    EXPECT_TRUE(dynamic_cast<ViewController*>(navigation.topViewController()));
    EXPECT_TRUE(bar.isHidden());
    // The return queued one tracking request on the event loop.
    testing::internal::CaptureStdout();
    QCoreApplication::processEvents();
    // Compares the whole output, so a second request would fail the test by repeating the line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tracking is restricted on this device.\n");
}

TEST_F(MainScreenTest, BackWithAltLeftShowsTheRingOnTheGridsTileAndBackByPointerDoesNot)
{
    makeResources(3);
    writeResource("Second.ui", R"(<ui version="4.0"><widget class="QWidget" name="second">
        <widget class="QLabel" name="caption"/></widget></ui>)");
    open(3);
    auto& navigation = window->navigationController();
    navigation.registerSegue(
        "ViewController2WebView", "Second", [] { return std::make_unique<SecondScreen>(); });
    auto& ring = child<QFrame>("focusRing");
    grid().setFocus();
    // Puts the focus on tile 1, so that a return to the first tile by default would be noticed.
    QTest::keyClick(&grid(), Qt::Key_Right);

    click(child<QAbstractButton>("webBtn"));
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(dynamic_cast<ViewController*>(navigation.topViewController()));
    EXPECT_TRUE(grid().hasFocus());
    EXPECT_TRUE(ring.isVisible());
    EXPECT_EQ(ring.geometry().center(), cell(1).geometry().center());

    click(child<QAbstractButton>("webBtn"));
    click(navigation.navigationBar().backButton());
    // The focus comes back to the grid both ways; only the ring depends on whether a key or the
    // pointer led back.
    EXPECT_TRUE(grid().hasFocus());
    EXPECT_FALSE(ring.isVisible());
}

TEST_F(MainScreenTest, AScreenshotShowsTheTilesWithTheActiveOneApart)
{
    open(6);
    click(cell(4));
    // Lies in the fixture's temporary directory, which QTemporaryDir removes together with the
    // picture.
    auto path = resources.filePath("screenshot.png");
    ASSERT_TRUE(window->grab().save(path, "PNG"));
    QImage shot(path);
    ASSERT_FALSE(shot.isNull());

    std::set<QRgb> colours;
    // Every fourth pixel in both directions is enough, as only the variety of colours matters: an
    // empty window would show very few.
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8u);
    // Maps a tile's centre to the window and uses it as a pixel position, which fits as long as
    // one logical pixel is one pixel of the picture.
    auto centreOf = [&](std::size_t index) {
        return shot.pixelColor(cell(index).mapTo(window.get(), cell(index).rect().center()));
    };
    // The colour of the active tile image, compared exactly. It is not the amber of the focus
    // ring: its blue of 64 is too far from 91 for isAmber().
    EXPECT_EQ(centreOf(4), QColor(240, 170, 64));
    EXPECT_EQ(centreOf(3), QColor(30, 50, 93));
    EXPECT_NE(centreOf(4), centreOf(5));
}

// Width and height are classed separately, and 600 itself is already Regular. The 599.5 shows that
// a fraction is not rounded up to the limit.
TEST(ContentAreaTraits, EachSizeClassIsCompactBelow600LogicalPixels)
{
    using enum UserInterfaceSizeClass;
    EXPECT_EQ(traitsForContentArea({ 400, 720 }), (TraitCollection { Compact, Regular }));
    EXPECT_EQ(traitsForContentArea({ 599.5, 599 }), (TraitCollection { Compact, Compact }));
    EXPECT_EQ(traitsForContentArea({ 600, 600 }), (TraitCollection { Regular, Regular }));
}

using MainScreenDeathTest = MainScreenFixture;

// The name ending in DeathTest makes GoogleTest run this suite ahead of the others.
TEST_F(MainScreenDeathTest, AMisspeltActionInTheLayoutStopsTheProgramWhenItLoads)
{
    makeResources(2);
    // Changes only the action's name in a copy of the real layout, so nothing else in it can be
    // the cause of the stop.
    writeResource("Main.ui", sourceLayout().replace("webClick:", "webClik:"));
    // The statement runs in a child process, so this test's own `window` is not opened by it. The
    // text is a pattern looked for in what the child writes to stderr.
    EXPECT_DEATH(
        open(2), "the layout 'Main' names the action 'webClik:', which its controller does not have");
}

} // namespace

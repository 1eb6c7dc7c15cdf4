// The main screen played from MIDI: real widgets on the fake loop engine, the real JACK MIDI ports on a
// private dummy server, and a pad controller of the test's own.

#include "controls/MidiControl.h"

#include "controls/ControlSurfaces.h"
#include "platform/jack/JackMidi.h"
#include "platform/qt/QtSlider.h"
#include "platform/settings/DefaultsFile.h"
#include "tests/qt/MainScreenFixture.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/TemporaryDirectory.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <fstream>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Bytes = MidiTestClient::Bytes;

// Shortens the tests' targets; the index counts from 0, as the cells and players do.
constexpr MidiTarget tile(std::size_t index)
{
    return { .kind = MidiTarget::Kind::Tile, .tile = index };
}

// Starts and stops from the audio thread as the fake engine does, on the main thread, where the engine
// tells of such a start.
struct StartsOnTheMainQueue final : AudioThreadStarts {
    bool startPlay(PlayerNode& player, std::uint32_t frameOffset) noexcept override
    {
        MainQueue::shared().async([&player, frameOffset] {
            EXPECT_TRUE(AudioEngine::shared().audioThreadStarts().startPlay(player, frameOffset));
        });
        return true;
    }
    bool stopAll(std::uint32_t frameOffset) noexcept override
    {
        MainQueue::shared().async(
            [frameOffset] { EXPECT_TRUE(AudioEngine::shared().audioThreadStarts().stopAll(frameOffset)); });
        return true;
    }
};

class MidiControlTest : public MainScreenFixture {
protected:
    MidiControlTest()
    {
        auto& client = JackClient::shared();
        EXPECT_FALSE(client.open());
        JackMidi::shared();
        EXPECT_FALSE(client.activate());
        pads = std::make_unique<MidiTestClient>();
    }
    ~MidiControlTest() override
    {
        surfaces.reset();
        control.reset();
        pads.reset();
        JackClient::shared().close();
    }

    std::filesystem::path mapFile() const { return configuration.path() / "tilebeat" / "midi-map.plist"; }
    void start(int loopCount = 5, AudioThreadStarts* starts = nullptr)
    {
        open(loopCount);
        mapDefaults.emplace(mapFile());
        control = std::make_unique<MidiControl>(
            controller().loopControls(), MidiPorts::shared(), starts, *mapDefaults);
    }
    // Sends `bytes` from the pads and lets the main thread act on them.
    void press(const Bytes& bytes)
    {
        pads->send(bytes);
        // A period for the message to reach tilebeat, and the main thread's turn after it.
        QTest::qWait(300);
    }
    // What the pads were sent since last asked, once `count` messages came.
    std::vector<Bytes> padsTold(std::size_t count)
    {
        std::vector<Bytes> told;
        bool came = QTest::qWaitFor([&] {
            for (auto& bytes : pads->takeReceived())
                told.push_back(bytes);
            return told.size() >= count;
        });
        EXPECT_TRUE(came) << told.size() << " of " << count;
        QTest::qWait(50);
        for (auto& bytes : pads->takeReceived())
            told.push_back(bytes);
        return told;
    }
    QLabel& notice() const { return child<QLabel>("midiLearnNotice"); }
    QtSlider& slider(const char* name) const { return child<QtSlider>(name); }
    std::string label(const char* name) const { return child<QLabel>(name).text().toStdString(); }

    JackServer server;
    TemporaryDirectory configuration;
    std::unique_ptr<MidiTestClient> pads;
    std::optional<DefaultsFile> mapDefaults;
    std::unique_ptr<MidiControl> control;
    std::unique_ptr<ControlSurfaces> surfaces;
};

// With the controls of the window made as the application makes them, its learn menus among them.
class MidiLearnMenusTest : public MidiControlTest {
protected:
    void SetUp() override
    {
        open();
        mapDefaults.emplace(mapFile());
        surfaces = std::make_unique<ControlSurfaces>(
            *window, controller().loopControls(), nullptr, &MidiPorts::shared(), nullptr, *mapDefaults);
    }
    MidiControl& midi() const { return *surfaces->midiControl(); }
};

TEST_F(MidiControlTest, TheDefaultMapPlaysTilesStopsAndMovesTheSliders)
{
    start();
    press({ 0x95, 38, 100 });
    EXPECT_TRUE(platform.engine.player(2).playing);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s2");
    EXPECT_THAT(activeTiles(), ElementsAre(2));

    // Velocity 0 is a note-off; notes past the tiles and other channels' messages of no control do nothing.
    press({ 0x90, 36, 0 });
    press({ 0x90, 41, 100 });
    press({ 0xB0, 64, 127 });
    EXPECT_EQ(platform.engine.player(0).plays, 0);
    EXPECT_THAT(activeTiles(), ElementsAre(2));

    press({ 0x9F, 35, 1 });
    EXPECT_FALSE(platform.engine.player(2).playing);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
    EXPECT_THAT(activeTiles(), IsEmpty());

    struct Case {
        Bytes message;
        const char* slider;
        float value;
        const char* label;
        const char* labelText;
    };
    const Case cases[] = {
        { { 0xB0, 7, 0 }, "volumeSlider", 0.0f, "lblVolume", "1" },
        { { 0xB3, 7, 127 }, "volumeSlider", 1.0f, "lblVolume", "10" },
        { { 0xB0, 1, 0 }, "tempoSlider", 0.5f, "lblTempo", "-100%" },
        { { 0xB0, 1, 127 }, "tempoSlider", 1.5f, "lblTempo", "+100%" },
        { { 0xB0, 1, 32 }, "tempoSlider", 0.75f, "lblTempo", "-50%" },
        // The middle value is the slider's middle, where the tempo rests, and each step off it counts.
        { { 0xB0, 1, 64 }, "tempoSlider", 1.0f, "lblTempo", "0%" },
        { { 0xB0, 1, 63 }, "tempoSlider", 0.992f, "lblTempo", "-2%" },
        { { 0xB0, 1, 65 }, "tempoSlider", 1.008f, "lblTempo", "+2%" },
        { { 0xB0, 7, 64 }, "volumeSlider", 0.5f, "lblVolume", "5" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.label);
        press(test.message);
        EXPECT_NEAR(slider(test.slider).value(), test.value, 0.001f);
        EXPECT_EQ(label(test.label), test.labelText);
    }
    EXPECT_NEAR(platform.engine.outputRate(0), 1.008, 0.001);
    EXPECT_EQ(platform.engine.outputRate(0), double(controller().loopControls().tempo()));
    EXPECT_EQ(platform.engine.player(0).volume, 0.5);
}

TEST_F(MidiControlTest, ALoopStartedOnTheAudioThreadIsNotTappedAgain)
{
    StartsOnTheMainQueue starts;
    start(5, &starts);
    pads->sendInOnePeriod({ { 700, { 0x90, 39, 100 } } });
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeTiles() == std::vector<std::int64_t> { 3 }; }));
    EXPECT_EQ(platform.engine.player(3).plays, 1);
    EXPECT_NE(std::find(platform.engine.calls.begin(), platform.engine.calls.end(),
                  "audio-thread play s3.mp3 at 700"),
        platform.engine.calls.end());
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s3");

    // A Stop before it in the same period is over by the time the loop starts.
    pads->sendInOnePeriod({ { 10, { 0x90, 35, 100 } }, { 700, { 0x90, 37, 100 } } });
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeTiles() == std::vector<std::int64_t> { 1 }; }));
    QTest::qWait(300);
    EXPECT_TRUE(platform.engine.player(1).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(1));

    // Stop on the audio thread stops every loop at its frame, and the main thread only shows it.
    platform.engine.calls.clear();
    pads->sendInOnePeriod({ { 500, { 0x90, 35, 100 } } });
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeTiles().empty(); }));
    QTest::qWait(300);
    EXPECT_THAT(platform.engine.calls, ElementsAre("audio-thread stop at 500"));
    EXPECT_FALSE(platform.engine.player(1).playing);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
}

TEST_F(MidiControlTest, AGateTilePlaysWhileItsPadIsHeldAndAToggleTileStopsAtItsNextPress)
{
    StartsOnTheMainQueue starts;
    start(5, &starts);
    auto& controls = controller().loopControls();
    controls.setTileMode(2, PlayMode::Gate);
    controls.setTileMode(3, PlayMode::Toggle);
    auto& gate = platform.engine.player(2);
    auto& toggle = platform.engine.player(3);

    // A note-off ends the gate, and so does a note-on of velocity 0.
    for (Bytes release : { Bytes { 0x80, 38, 64 }, Bytes { 0x90, 38, 0 } }) {
        press({ 0x90, 38, 100 });
        EXPECT_TRUE(gate.playing);
        EXPECT_THAT(activeTiles(), ElementsAre(2));
        press(release);
        EXPECT_FALSE(gate.playing);
        EXPECT_THAT(activeTiles(), IsEmpty());
    }
    // A press and its release in one period sound nothing that lasts.
    pads->sendInOnePeriod({ { 100, { 0x90, 38, 100 } }, { 300, { 0x80, 38, 0 } } });
    QTest::qWait(300);
    EXPECT_FALSE(gate.playing);

    // The toggle's press is the main thread's to decide, as it may stop the tile: the audio thread
    // leaves it alone, and its release does nothing.
    platform.engine.calls.clear();
    press({ 0x90, 39, 100 });
    EXPECT_TRUE(toggle.playing);
    press({ 0x80, 39, 0 });
    EXPECT_TRUE(toggle.playing);
    press({ 0x90, 39, 100 });
    EXPECT_FALSE(toggle.playing);
    for (const auto& call : platform.engine.calls)
        EXPECT_EQ(call.find("audio-thread play s3.mp3"), std::string::npos) << call;
}

TEST_F(MidiControlTest, ThePadsShowTheLitTileAndGoDarkAtQuit)
{
    // Stop's note 35 comes first and then one note for each of the three tiles, which is why the
    // tests below wait for four messages.
    const std::vector<Bytes> allOff { { 0x80, 35, 0 }, { 0x80, 36, 0 }, { 0x80, 37, 0 }, { 0x80, 38, 0 } };
    start(3);
    EXPECT_EQ(padsTold(4), allOff);

    click(cell(1));
    // A change sends the state of all four pads again, with a note-on at full velocity for the lit
    // tile and note-offs for the others. Tile 1 is note 37.
    EXPECT_EQ(padsTold(4),
        (std::vector<Bytes> { { 0x80, 35, 0 }, { 0x80, 36, 0 }, { 0x90, 37, 127 }, { 0x80, 38, 0 } }));
    press({ 0x90, 38, 100 });
    EXPECT_EQ(padsTold(4),
        (std::vector<Bytes> { { 0x80, 35, 0 }, { 0x80, 36, 0 }, { 0x80, 37, 0 }, { 0x90, 38, 127 } }));
    // The same tile again changes nothing on the pads.
    press({ 0x90, 38, 100 });
    EXPECT_THAT(padsTold(0), IsEmpty());

    click(child<QWidget>("stopButton"));
    EXPECT_EQ(padsTold(4), allOff);
    click(cell(0));
    // The second message is the one for note 36, the first tile.
    EXPECT_EQ(padsTold(4).at(1), (Bytes { 0x90, 36, 127 }));
    // Tile 0 is still lit at this point, so the note-offs come from this call and not from a Stop.
    control->turnPadsOff();
    EXPECT_EQ(padsTold(4), allOff);
}

TEST_F(MidiControlTest, APadWhoseTileWaitsForTheBarBlinksAndItsNextPressCancels)
{
    StartsOnTheMainQueue starts;
    start(3, &starts);
    (void)padsTold(4);
    auto& controls = controller().loopControls();
    controls.setGridSettings({ .quantize = Quantize::Bar });
    tempi.findAll(120);
    press({ 0x90, 36, 100 });
    EXPECT_TRUE(platform.engine.player(0).playing);
    (void)padsTold(4);

    // With a launch grid the main thread starts the pads' tiles, as a press may cancel what waits.
    press({ 0x90, 38, 100 });
    EXPECT_TRUE(platform.engine.player(2).waiting);
    for (const auto& call : platform.engine.calls)
        EXPECT_EQ(call.find("audio-thread play"), std::string::npos) << call;
    const Bytes waitingOn { 0x90, 38, 127 };
    const Bytes waitingOff { 0x80, 38, 0 };
    auto told = padsTold(8);
    ASSERT_GE(told.size(), 8u);
    // The tile that sounds stays lit while the waiting one blinks.
    EXPECT_EQ(told[1], (Bytes { 0x90, 36, 127 }));
    EXPECT_EQ(told[5], (Bytes { 0x90, 36, 127 }));
    EXPECT_NE(told[3], told[7]);
    for (auto& shown : { told[3], told[7] })
        EXPECT_TRUE(shown == waitingOn || shown == waitingOff);

    press({ 0x90, 38, 100 });
    EXPECT_FALSE(platform.engine.player(2).waiting);
    EXPECT_TRUE(platform.engine.player(0).playing);
}

TEST_F(MidiControlTest, TheMapAndThePadsFollowTheTilesWheneverTheLoopsChange)
{
    start(5);
    EXPECT_EQ(padsTold(6).size(), 6u);
    press({ 0x90, 40, 100 });
    EXPECT_TRUE(platform.engine.player(4).playing);
    EXPECT_EQ(padsTold(6).at(5), (Bytes { 0x90, 40, 127 }));

    // A dropped folder of two loops: the pads of the two, all dark, and tile 4's note does nothing.
    TemporaryDirectory folder;
    for (auto* name : { "s0.wav", "s1.wav" })
        std::ofstream(folder.path() / name) << "audio";
    testing::internal::CaptureStdout();
    controller().openLoops({ Url(folder.path().string()) });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(padsTold(3), (std::vector<Bytes> { { 0x80, 35, 0 }, { 0x80, 36, 0 }, { 0x80, 37, 0 } }));
    press({ 0x90, 40, 100 });
    EXPECT_THAT(activeTiles(), IsEmpty());
    press({ 0x90, 37, 100 });
    EXPECT_TRUE(platform.engine.player(6).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(1));
    EXPECT_EQ(padsTold(3).at(2), (Bytes { 0x90, 37, 127 }));

    // Dropped files: a third tile, which its note plays.
    std::ofstream(folder.path() / "s2.wav") << "audio";
    testing::internal::CaptureStdout();
    controller().openLoops({ Url((folder.path() / "s0.wav").string()),
        Url((folder.path() / "s1.wav").string()), Url((folder.path() / "s2.wav").string()) });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(padsTold(4).size(), 4u);
    press({ 0x90, 38, 100 });
    EXPECT_TRUE(platform.engine.player(9).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(2));
    EXPECT_EQ(padsTold(4).at(3), (Bytes { 0x90, 38, 127 }));

    // Back to the bundled loops: five tiles again.
    testing::internal::CaptureStdout();
    controller().openBundledLoops();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(padsTold(6).size(), 6u);
    press({ 0x90, 40, 100 });
    EXPECT_TRUE(platform.engine.player(14).playing);
    EXPECT_THAT(activeTiles(), ElementsAre(4));
}

TEST_F(MidiControlTest, ALearnedTriggerDrivesItsControlAndOutlivesTheApplication)
{
    start();
    control->learn(tile(4));
    ASSERT_EQ(control->learning(), tile(4));
    // The note that is learned plays nothing, though it was the first tile's.
    press({ 0x90, 36, 100 });
    EXPECT_EQ(control->learning(), std::nullopt);
    EXPECT_EQ(platform.engine.player(0).plays, 0);
    EXPECT_THAT(activeTiles(), IsEmpty());
    // The same note again, now as a trigger: it plays tile 4 and no longer tile 0.
    press({ 0x90, 36, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(4));

    control->learn({ .kind = MidiTarget::Kind::VolumeSlider });
    // The first message is used up by learning, and the second one moves the slider.
    press({ 0xB0, 20, 0 });
    press({ 0xB0, 20, 127 });
    EXPECT_EQ(slider("volumeSlider").value(), 1.0f);
    // Controller 7 was the slider's default trigger. Learning replaced it, so the value 0 must
    // leave the slider at its end.
    press({ 0xB0, 7, 0 });
    EXPECT_EQ(slider("volumeSlider").value(), 1.0f);

    // Note 37 was tile 1's default, and after this it has nothing to play, so tile 4 stays lit.
    control->forget(tile(1));
    press({ 0x90, 37, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(4));

    // The next start reads the map back.
    control.reset();
    // Clears what was stored about the playing loop, so that nothing left there can light tile 4
    // before the press below does.
    platform.defaults.values.clear();
    start();
    EXPECT_EQ(
        control->map().triggerOf(tile(4)), (MidiTrigger { .kind = MidiTrigger::Kind::Note, .number = 36 }));
    // Tile 0 was never told to forget its note; it lost it when tile 4 learned 36, since a trigger
    // drives one control at a time.
    EXPECT_EQ(control->map().triggerOf(tile(0)), std::nullopt);
    EXPECT_EQ(control->map().triggerOf(tile(1)), std::nullopt);
    EXPECT_EQ(control->map().triggerOf({ .kind = MidiTarget::Kind::VolumeSlider }),
        (MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = 20 }));
    press({ 0x90, 36, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(4));
}

TEST_F(MidiControlTest, LearningCanBeCancelled)
{
    start();
    control->learn(tile(2));
    control->cancelLearning();
    press({ 0x90, 36, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(0));
    // Cancelling leaves the old trigger in place: tile 2 still has 36 + 2 = 38.
    EXPECT_EQ(
        control->map().triggerOf(tile(2)), (MidiTrigger { .kind = MidiTrigger::Kind::Note, .number = 38 }));
}

TEST_F(MidiControlTest, AnUnreadableMapIsSetAsideForTheDefaultOne)
{
    std::filesystem::create_directories(mapFile().parent_path());
    // Breaks off inside a key, so the map cannot be parsed. The file is closed at the end of the
    // statement, before start reads it.
    std::ofstream(mapFile()) << "<plist><dict><key>tile 0";
    testing::internal::CaptureStderr();
    start();
    auto warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("set aside"), std::string::npos) << warning;
    auto aside = mapFile();
    // Appends to the whole name without a separator, giving midi-map.plist.corrupt.
    aside += ".corrupt";
    EXPECT_TRUE(std::filesystem::exists(aside));
    // Note 36 plays tile 0 again, as in the default map.
    press({ 0x90, 36, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(0));
}

TEST_F(MidiLearnMenusTest, ATilesMenuLearnsWhileTheNoticeShowsAndEscapeCancels)
{
    ASSERT_TRUE(choose(cell(3), "Learn MIDI"));
    EXPECT_EQ(midi().learning(), tile(3));
    EXPECT_TRUE(notice().isVisible());
    EXPECT_TRUE(notice().text().contains("loop 3"));
    EXPECT_TRUE(notice().text().contains("Escape"));

    // Escape cancels, and is not Stop then.
    click(cell(1));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(midi().learning(), std::nullopt);
    EXPECT_FALSE(notice().isVisible());
    // Stop's shortcut shows the button pressed for a moment before it clicks.
    QTest::qWait(300);
    EXPECT_THAT(activeTiles(), ElementsAre(1));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return activeTiles().empty(); }));

    ASSERT_TRUE(choose(cell(3), "Learn MIDI"));
    press({ 0x90, 60, 100 });
    EXPECT_FALSE(notice().isVisible());
    press({ 0x90, 60, 100 });
    EXPECT_THAT(activeTiles(), ElementsAre(3));
}

// A grid full of tiles leaves no room to right-click beside them: a tile's menu has the grid's entries too.
TEST_F(MidiLearnMenusTest, ATilesMenuAlsoOpensTheLoopFolders)
{
    ASSERT_TRUE(choose(cell(2), "Back to the bundled loops"));
}

TEST_F(MidiLearnMenusTest, ATilesMenuSetsHowItPlays)
{
    auto& controls = controller().loopControls();
    ASSERT_TRUE(choose(cell(2), "Play While Held"));
    EXPECT_EQ(controls.tileMode(2), PlayMode::Gate);
    ASSERT_TRUE(choose(cell(2), "Start and Stop"));
    EXPECT_EQ(controls.tileMode(2), PlayMode::Toggle);
    ASSERT_TRUE(choose(cell(4), "Loop"));
    EXPECT_EQ(controls.tileMode(4), PlayMode::Loop);
    ASSERT_TRUE(choose(cell(2), "Play Once"));
    EXPECT_EQ(controls.tileMode(2), PlayMode::Once);
    EXPECT_EQ(controls.tileMode(4), PlayMode::Loop);
}

// The tiles' own menus need no MIDI.
class TileMenusTest : public MainScreenFixture {
protected:
    void SetUp() override
    {
        open();
        surfaces = std::make_unique<ControlSurfaces>(
            *window, controller().loopControls(), nullptr, nullptr, nullptr, platform.defaults);
    }
    std::unique_ptr<ControlSurfaces> surfaces;
};

std::vector<std::string> syncOptions(const ControlSurfaces& surfaces)
{
    std::vector<std::string> names;
    for (const auto& option : surfaces.syncChoice().options())
        names.push_back(option.name);
    return names;
}

TEST_F(MidiLearnMenusTest, TheJackTransportAndMidiClockAreOfferedBesideLinkWhileJackCarriesMidi)
{
    EXPECT_THAT(syncOptions(*surfaces), ElementsAre("none", "link", "jack", "midi"));
}

TEST_F(TileMenusTest, WithoutJackOrMidiOnlyLinkIsOffered)
{
    EXPECT_THAT(syncOptions(*surfaces), ElementsAre("none", "link"));
}

TEST_F(TileMenusTest, ATilesMenuSetsItsModeWithoutMidi)
{
    ASSERT_TRUE(choose(cell(1), "Loop"));
    EXPECT_EQ(controller().loopControls().tileMode(1), PlayMode::Loop);
    EXPECT_FALSE(choose(cell(1), "Learn MIDI"));
}

TEST_F(MidiLearnMenusTest, TheSlidersAndStopLearnAndForget)
{
    ASSERT_TRUE(choose(child<QWidget>("stopButton"), "Learn MIDI"));
    EXPECT_EQ(midi().learning(), (MidiTarget { .kind = MidiTarget::Kind::Stop }));
    midi().cancelLearning();

    ASSERT_TRUE(choose(child<QWidget>("tempoSlider"), "Learn MIDI"));
    press({ 0xB0, 74, 127 });
    EXPECT_EQ(midi().map().triggerOf({ .kind = MidiTarget::Kind::TempoSlider }),
        (MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = 74 }));
    press({ 0xB0, 74, 0 });
    EXPECT_EQ(slider("tempoSlider").value(), 0.5f);

    ASSERT_TRUE(choose(child<QWidget>("volumeSlider"), "Forget MIDI"));
    press({ 0xB0, 7, 0 });
    EXPECT_EQ(slider("volumeSlider").value(), 1.0f);
    // Nothing is left to forget.
    EXPECT_FALSE(choose(child<QWidget>("volumeSlider"), "Forget MIDI"));
}

TEST_F(MidiLearnMenusTest, MatchTemposAndQuantiseAreLearntAndStepOnEachPress)
{
    auto& controls = controller().loopControls();
    ASSERT_TRUE(choose(child<QWidget>("matchTemposSwitch"), "Learn MIDI"));
    EXPECT_TRUE(notice().text().contains("Match tempos"));
    press({ 0xB0, 80, 127 });
    EXPECT_EQ(midi().map().triggerOf({ .kind = MidiTarget::Kind::MatchTempos }),
        (MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = 80 }));
    EXPECT_FALSE(controls.gridSettings().matchTempos) << "the learnt press changes nothing";

    // A button's press turns it on, its release (value 0) does nothing, the next press turns it off.
    press({ 0xB0, 80, 127 });
    EXPECT_TRUE(controls.gridSettings().matchTempos);
    EXPECT_TRUE(child<QCheckBox>("matchTemposSwitch").isChecked());
    press({ 0xB0, 80, 0 });
    EXPECT_TRUE(controls.gridSettings().matchTempos);
    press({ 0xB0, 80, 127 });
    EXPECT_FALSE(controls.gridSettings().matchTempos);

    ASSERT_TRUE(choose(child<QWidget>("quantizeControl"), "Learn MIDI"));
    press({ 0x90, 70, 100 });
    auto& quantize = child<QComboBox>("quantizeControl");
    for (auto* shown : { "Beat", "Bar", "Off" }) {
        press({ 0x90, 70, 100 });
        // A note-on of velocity 0 is a note-off: no press.
        press({ 0x90, 70, 0 });
        EXPECT_EQ(quantize.currentText(), shown);
    }
    EXPECT_EQ(DefaultsFile(mapFile()).valueForKey("quantize"), DefaultsValue("note 70"));
    ASSERT_TRUE(choose(quantize, "Forget MIDI"));
    press({ 0x90, 70, 100 });
    EXPECT_EQ(quantize.currentText(), "Off");
}

} // namespace

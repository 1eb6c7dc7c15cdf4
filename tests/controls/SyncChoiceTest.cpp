// The choice of sync source and its panel in the main screen: real widgets from the real layout, the
// fake loop engine and fake sources registered as Link and the JACK transport register theirs.

#include "controls/SyncChoice.h"

#include "controls/SessionManagerClient.h"
#include "controls/SyncPanel.h"
#include "platform/settings/DefaultsFile.h"
#include "tests/fakes/FakeSyncSource.h"
#include "tests/qt/MainScreenFixture.h"
#include "tests/support/NsmServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace tilebeat;

namespace {

// Puts a SyncChoice and its panel on the main screen and records what the choice asks of its
// factories. A test drives the widgets or the fake source, waits for a refresh, then reads labels,
// defaults, the engine or the loop controls. Members are destroyed in reverse order: the panel
// goes before the choice it refers to, and the choice before `made` and `latest`, which its
// factories write.
class SyncChoiceTest : public MainScreenFixture {
protected:
    // The tempi are found before the choice is made, so sources start from a session tempo of 120,
    // on which the numbers in the tests rest. Link is registered before the panel is built; later
    // registrations test that the list grows.
    void openWithChoice()
    {
        open(3);
        tempi.findAll(120);
        choice = std::make_unique<SyncChoice>(platform.defaults, controller().loopControls());
        choice->registerSource({ "link", "Ableton Link" }, factory("link"));
        panel = std::make_unique<SyncPanel>(*window, *choice);
    }

    // The factory notes its name and settings, then hands a fake over to the choice. The fake
    // starts at the tempo in the settings, so a new source does not by itself disagree with the
    // loops.
    SyncChoice::Factory factory(std::string name)
    {
        return [this, name](const SyncChoice::Settings& settings) {
            made.push_back({ name, settings });
            auto source = std::make_unique<FakeSyncSource>();
            source->current.tempo = settings.tempo;
            latest = source.get();
            return source;
        };
    }

    // The panel as it shows after its next refresh.
    void refresh() { QTest::qWait(60); }
    // Picks an entry as a user does. QComboBox does not emit `activated` for setCurrentIndex(), so
    // the signal is sent by hand. A title not in the list gives -1 and fails the test, but the
    // assertion returns from this helper alone and the caller runs on.
    void choose(const char* title)
    {
        auto& sources = child<QComboBox>("syncSourceChoice");
        auto index = sources.findText(title);
        ASSERT_GE(index, 0) << title;
        sources.setCurrentIndex(index);
        emit sources.activated(index);
    }
    QString status() const { return child<QLabel>("lblSync").text(); }

    struct Made {
        std::string name;
        SyncChoice::Settings settings;
    };
    std::vector<Made> made;
    // Not owned, and valid only while that source lives. It is replaced whenever a factory runs,
    // so a setting that makes the source again also changes which fake a test talks to.
    FakeSyncSource* latest = nullptr;
    std::unique_ptr<SyncChoice> choice;
    std::unique_ptr<SyncPanel> panel;
};

TEST_F(SyncChoiceTest, OffersNoneAndTheRegisteredSourcesAndKeepsTheChoiceInTheDefaults)
{
    openWithChoice();
    auto& sources = child<QComboBox>("syncSourceChoice");
    ASSERT_EQ(sources.count(), 2);
    EXPECT_EQ(sources.itemText(0), "None");
    EXPECT_EQ(sources.itemText(1), "Ableton Link");
    EXPECT_EQ(sources.currentText(), "None");
    EXPECT_EQ(choice->source(), nullptr);

    choose("Ableton Link");
    EXPECT_EQ(platform.defaults.values["syncSource"], DefaultsValue("link"));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].settings.tempo, 120);
    EXPECT_EQ(made[0].settings.beatsPerBar, 4u);
    EXPECT_FALSE(made[0].settings.shareStartStop);
    EXPECT_EQ(choice->source(), latest);
    EXPECT_EQ(platform.engine.beatSource, latest) << "quantised starts do not wait for the source's grid";

    // Another helper's source joins the list once it registers.
    choice->registerSource({ "jack", "JACK transport" }, factory("jack"));
    ASSERT_EQ(sources.count(), 3);
    EXPECT_EQ(sources.itemText(2), "JACK transport");
    EXPECT_EQ(sources.currentText(), "Ableton Link");

    // The audio thread may still be reading the old grid for a period.
    bool gone = false;
    // Set while the source is still chosen, since after the next choice `latest` may soon point at
    // a destroyed fake.
    latest->destroyed = &gone;
    choose("None");
    EXPECT_EQ(platform.defaults.values["syncSource"], DefaultsValue("none"));
    EXPECT_EQ(choice->source(), nullptr);
    EXPECT_EQ(platform.engine.beatSource, nullptr);
    // The choice and the engine have let go of the source, but it still lives. It has to be
    // destroyed while qWaitFor() runs the event loop, within two seconds.
    EXPECT_FALSE(gone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone; }, 2000));
    EXPECT_EQ(status(), "");
}

TEST_F(SyncChoiceTest, TheStoredSourceIsMadeOnceItIsRegistered)
{
    struct Case {
        DefaultsValue stored;
        std::vector<std::string> madeAfterLink;
        std::vector<std::string> madeAfterJack;
    };
    // The lists hold the sources made so far: "link" is made at its own registration and not again
    // when jack registers, while "jack" gives an empty list first and one make after.
    const Case cases[] = {
        { DefaultsValue("link"), { "link" }, { "link" } },
        { DefaultsValue("jack"), {}, { "jack" } },
        // One the build does not have, or one a user wrote by hand, is none, and stays stored.
        { DefaultsValue("midi"), {}, {} },
        { DefaultsValue(std::int64_t(1)), {}, {} },
    };
    open(3);
    for (const auto& test : cases) {
        platform.defaults.values = { { "syncSource", test.stored } };
        made.clear();
        SyncChoice restored(platform.defaults, controller().loopControls());
        restored.registerSource({ "link", "Ableton Link" }, factory("link"));
        std::vector<std::string> names;
        for (auto& one : made)
            names.push_back(one.name);
        EXPECT_EQ(names, test.madeAfterLink);
        restored.registerSource({ "jack", "JACK transport" }, factory("jack"));
        names.clear();
        for (auto& one : made)
            names.push_back(one.name);
        EXPECT_EQ(names, test.madeAfterJack);
        // Restoring must not write back: a source this build does not have would otherwise be lost
        // from the defaults of one that has it.
        EXPECT_EQ(platform.defaults.values["syncSource"], test.stored);
    }
}

TEST_F(SyncChoiceTest, ShowsTheSourcesTempoPeersAndBeatAndTheSliderFollowsItsTempo)
{
    openWithChoice();
    choose("Ableton Link");
    refresh();
    EXPECT_EQ(status(), "Waiting, 120.0 BPM");
    latest->current = { .following = false, .tempo = 120, .peers = 0 };
    refresh();
    EXPECT_EQ(status(), "Waiting: 0 peers, 120.0 BPM");
    EXPECT_EQ(child<QLabel>("lblSyncBeat").text(), "");
    // Alone, the source takes tilebeat's tempo, for the peers that come.
    EXPECT_TRUE(latest->requested.empty());
    // The source is not followed, so its 100 does not move the loops; it is asked for the
    // session's 120 instead.
    latest->current.tempo = 100;
    refresh();
    EXPECT_EQ(latest->requested, std::vector<double> { 120 });
    EXPECT_EQ(status(), "Waiting: 0 peers, 120.0 BPM");
    latest->requested.clear();

    latest->current = { .following = true, .tempo = 150, .peers = 2 };
    // In bars of 4, beat 13.6 is 13.6 - 12 = 1.6 beats into its bar, so the second dot is lit.
    latest->now = 13.6;
    refresh();
    EXPECT_EQ(status(), "150.0 BPM, 2 peers");
    EXPECT_EQ(child<QLabel>("lblSyncBeat").text(), QString::fromUtf8("○●○○"));
    // 150 / 120 = 1.25. The slider's label below shows this factor as +50%, so it does not state
    // the change of tempo, which is 25%.
    EXPECT_FLOAT_EQ(controller().loopControls().tempo(), 1.25f);
    EXPECT_EQ(child<QLabel>("lblSessionTempo").text(), "150.0 BPM");
    EXPECT_EQ(child<QLabel>("lblTempo").text(), "+50%");
    EXPECT_TRUE(latest->requested.empty()) << "the source's own tempo went back to it";
    // Beat 16 begins a bar, as 16 = 4 * 4, so the first dot is lit.
    latest->now = 16.01;
    refresh();
    EXPECT_EQ(child<QLabel>("lblSyncBeat").text(), QString::fromUtf8("●○○○"));

    // The beat grid's bar is the source's.
    auto grid = controller().loopControls().gridSettings();
    grid.beatsPerBar = 3;
    controller().loopControls().setGridSettings(grid);
    // A new bar length makes the source again. `latest` is now another fake, whose state has to be
    // set anew before the refresh.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made.back().settings.beatsPerBar, 3u);
    latest->current = { .following = true, .tempo = 150, .peers = 2 };
    latest->now = 13.6;
    refresh();
    EXPECT_EQ(child<QLabel>("lblSyncBeat").text(), QString::fromUtf8("○●○"));

    // A move of tilebeat's goes to the source.
    controller().loopControls().setTempo(1.1f);
    ASSERT_EQ(latest->requested.size(), 1u);
    // 120 * 1.1 = 132. The factor is a float, so the request is compared with a small tolerance.
    EXPECT_NEAR(latest->requested[0], 132, 1e-4);
    refresh();
    EXPECT_EQ(status(), "132.0 BPM, 2 peers");
}

TEST_F(SyncChoiceTest, ALostSourceLeavesTheTempoSaysSoOnceAndIsFollowedWhenBack)
{
    openWithChoice();
    choose("Ableton Link");
    latest->current = { .following = true, .tempo = 96, .peers = 1 };
    latest->now = 1;
    refresh();
    // 96 / 120 = 0.8, the factor the loops must keep once the source is lost.
    EXPECT_FLOAT_EQ(controller().loopControls().tempo(), 0.8f);

    testing::internal::CaptureStderr();
    latest->current = { .following = false, .tempo = 96, .peers = 0 };
    refresh();
    // The second refresh sees the same loss and must not tell of it again.
    refresh();
    auto told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "tilebeat: lost Ableton Link: the loops keep 96.0 BPM until it is back\n");
    EXPECT_EQ(status(), "Lost: keeping 96.0 BPM");
    EXPECT_EQ(child<QLabel>("lblSyncBeat").text(), "");
    EXPECT_FLOAT_EQ(controller().loopControls().tempo(), 0.8f);

    testing::internal::CaptureStderr();
    // The source comes back at another tempo and the loops take it: 132 / 120 = 1.1.
    latest->current = { .following = true, .tempo = 132, .peers = 1 };
    latest->now = 2;
    refresh();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tilebeat: following Ableton Link again\n");
    EXPECT_EQ(status(), "132.0 BPM, 1 peer");
    EXPECT_FLOAT_EQ(controller().loopControls().tempo(), 1.1f);
}

TEST_F(SyncChoiceTest, TheSourcesTransportPlaysTheRememberedLoopAndTilebeatsPlaysAreTold)
{
    openWithChoice();
    auto& startStop = child<QCheckBox>("syncStartStop");
    EXPECT_FALSE(startStop.isEnabled());
    choose("Ableton Link");
    EXPECT_TRUE(startStop.isEnabled());
    startStop.click();
    EXPECT_EQ(platform.defaults.values["syncStartStop"], DefaultsValue(true));
    ASSERT_EQ(made.size(), 2u) << "the source is made again to share start and stop";
    EXPECT_TRUE(made[1].settings.shareStartStop);

    // From here `latest` is the second fake, the one made to share start and stop.
    click(cell(2));
    EXPECT_EQ(latest->told.back(), true);
    click(child<QAbstractButton>("stopButton"));
    EXPECT_EQ(latest->told.back(), false);

    // Now the start comes from the source's side. Nothing sounds after the stop button, yet tile 2
    // is still the remembered loop and lights again.
    latest->transport(true);
    EXPECT_EQ(activeTiles(), std::vector<std::int64_t> { 2 });
    EXPECT_TRUE(controller().loopControls().isPlaying());
    latest->transport(false);
    EXPECT_FALSE(controller().loopControls().isPlaying());
}

TEST_F(SyncChoiceTest, LeadIsOfferedForTheSourcesTilebeatCanLeadAndMakesTheChosenOneLead)
{
    openWithChoice();
    // The third field marks a source that tilebeat can lead; Link was registered without it.
    choice->registerSource({ "jack", "JACK transport", true }, factory("jack"));
    choice->registerSource({ "midi", "MIDI clock", true }, factory("midi"));
    auto& lead = child<QCheckBox>("syncLead");
    struct Case {
        const char* title;
        bool offered;
    };
    for (auto [title, offered] : { Case { "Ableton Link", false }, Case { "JACK transport", true },
             Case { "MIDI clock", true }, Case { "None", false } }) {
        choose(title);
        EXPECT_EQ(lead.isEnabled(), offered) << title;
    }

    choose("MIDI clock");
    made.clear();
    lead.click();
    EXPECT_EQ(platform.defaults.values["syncLead"], DefaultsValue(true));
    ASSERT_EQ(made.size(), 1u) << "the source is made again to lead";
    EXPECT_EQ(made[0].name, "midi");
    EXPECT_TRUE(made[0].settings.lead);
    EXPECT_EQ(choice->source(), latest);
    EXPECT_EQ(platform.engine.beatSource, latest);

    // Kept for the next source that can be led, and for the next start.
    choose("JACK transport");
    EXPECT_TRUE(lead.isChecked());
    EXPECT_TRUE(made.back().settings.lead);
    choose("Ableton Link");
    EXPECT_TRUE(lead.isChecked());
    EXPECT_FALSE(lead.isEnabled());
    made.clear();
    // Written past the live choice, which has Link selected, to stand for a start with JACK
    // stored. `syncLead` is still true from the click above, and the restored choice must pass it
    // to the factory.
    platform.defaults.values["syncSource"] = DefaultsValue("jack");
    SyncChoice restored(platform.defaults, controller().loopControls());
    restored.registerSource({ "jack", "JACK transport", true }, factory("jack"));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].settings.lead);

    // click() does nothing on a disabled button, so the stored Lead stays true.
    lead.click();
    EXPECT_EQ(platform.defaults.values["syncLead"], DefaultsValue(true)) << "Link cannot be led";
    choose("JACK transport");
    lead.click();
    EXPECT_EQ(platform.defaults.values["syncLead"], DefaultsValue(false));
    EXPECT_FALSE(made.back().settings.lead);
}

TEST_F(SyncChoiceTest, ALedSourceTakesTheSessionTempoAsTheLoopsMoveItAndIsNeverLost)
{
    openWithChoice();
    choice->registerSource({ "midi", "MIDI clock", true }, factory("midi"));
    choose("MIDI clock");
    child<QCheckBox>("syncLead").click();
    ASSERT_TRUE(made.back().settings.lead);
    latest->current = { .following = true, .tempo = 120, .peers = std::nullopt };
    refresh();
    EXPECT_TRUE(latest->requested.empty());

    // A tile of another tempo lit moves the session tempo, not the slider.
    tempi.tell(1, { 100, 4, TempoSource::Length });
    click(cell(1));
    refresh();
    // The fake is `following` and was last set to 120, yet the loops do not go to it: when
    // tilebeat leads, the session's 100 goes to the source. Without Lead, a followed source moves
    // the slider.
    EXPECT_EQ(latest->requested, std::vector<double> { 100 });
    EXPECT_FLOAT_EQ(controller().loopControls().tempo(), 1.0f);
    EXPECT_EQ(status(), "100.0 BPM");

    testing::internal::CaptureStderr();
    latest->current.following = false;
    refresh();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status(), "Waiting, 100.0 BPM");
}

// In a session manager's session Lead is the session's: a change of it is unsaved state until the
// session saves, and then it is in the session's state file.
TEST_F(SyncChoiceTest, InASessionLeadIsKeptInTheSessionsStateWhenItSaves)
{
    TemporaryDirectory folder;
    auto pathPrefix = folder.path() / "tilebeat.nTEST";
    std::filesystem::create_directories(pathPrefix);
    NsmServer server(pathPrefix.string(), "nTEST");
    auto joined = SessionManagerClient::join(server.url(), "tilebeat");
    ASSERT_FALSE(joined.isError()) << joined.error().message;
    auto& session = *joined.value();
    open(3);
    tempi.findAll(120);
    // openWithChoice() would bind the choice to the user's defaults; here it has to read and write
    // the session's.
    choice = std::make_unique<SyncChoice>(session.defaults(), controller().loopControls());
    choice->registerSource({ "jack", "JACK transport", true }, factory("jack"));
    panel = std::make_unique<SyncPanel>(*window, *choice);
    session.follow(*window, controller().loopControls());
    // Waits until the server has had `path` exactly `count` times since it started, so later
    // counts include earlier messages.
    auto told = [&](const std::string& path, std::size_t count) {
        return QTest::qWaitFor([&] {
            auto paths = server.paths();
            return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path)) == count;
        });
    };
    // Choosing JACK makes the session dirty first. Saving that brings it back to clean, so the
    // second is_dirty below belongs to Lead.
    choose("JACK transport");
    ASSERT_TRUE(told("/nsm/client/is_dirty", 1));
    server.send("/nsm/client/save");
    ASSERT_TRUE(told("/nsm/client/is_clean", 1));

    child<QCheckBox>("syncLead").click();
    EXPECT_TRUE(made.back().settings.lead);
    EXPECT_TRUE(told("/nsm/client/is_dirty", 2));
    auto stateFile = pathPrefix / "state.plist";
    EXPECT_EQ(DefaultsFile(stateFile).valueForKey("syncLead"), std::nullopt);
    server.send("/nsm/client/save");
    EXPECT_TRUE(told("/nsm/client/is_clean", 2));
    EXPECT_EQ(DefaultsFile(stateFile).valueForKey("syncLead"), DefaultsValue(true));
    // count() is used because operator[] would itself add the key.
    EXPECT_EQ(platform.defaults.values.count("syncLead"), 0u) << "the user's own defaults are left alone";
    // The session is a local and ends before the fixture's members. The panel and the choice use
    // its defaults and it follows the window, so they are taken down here, the panel before the
    // choice it refers to.
    panel.reset();
    choice.reset();
    window.reset();
}

} // namespace

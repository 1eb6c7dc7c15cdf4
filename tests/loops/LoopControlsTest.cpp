// The one set of controls that every source moves, on the fake loop engine.

#include "loops/LoopControls.h"

#include "tests/fakes/FakeLoopSettings.h"
#include "tests/fakes/FakeLoopTempi.h"
#include "tests/fakes/FakeTrigger.h"
#include "tests/loops/AudioViewModelFixture.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class LoopControlsTest : public AudioViewModelFixture {
protected:
    LoopControlsTest()
    {
        LoopTempi::install(&tempi);
        LoopSettings::install(&loopSettings);
    }
    ~LoopControlsTest() override
    {
        LoopSettings::install(nullptr);
        LoopTempi::install(nullptr);
    }

    void make(std::initializer_list<const char*> loops = { "s0.mp3", "s1.mp3", "s2.mp3" })
    {
        platform.bundle.setLoopFiles(loops);
        build();
        controls = std::make_unique<LoopControls>(
            *model, LoopControls::Range { 0.5f, 1.5f }, LoopControls::Range { 0.0f, 1.0f });
        for (auto* name : { "tempo", "volume", "lit", "tiles", "end", "tile tempo", "grid" })
            told[name] = 0;
        controls->addTempoListener([this] { ++told["tempo"]; });
        controls->addVolumeListener([this] { ++told["volume"]; });
        controls->addLitTileListener([this] { ++told["lit"]; });
        controls->addTilesListener([this] { ++told["tiles"]; });
        controls->addLoopEndListener([this] { ++told["end"]; });
        controls->addTileTempoListener([this] { ++told["tile tempo"]; });
        controls->addGridSettingsListener([this] { ++told["grid"]; });
        platform.engine.calls.clear();
    }
    std::string playTile(std::size_t tile)
    {
        testing::internal::CaptureStdout();
        controls->playTile(tile);
        return testing::internal::GetCapturedStdout();
    }

    void findTempo(std::size_t tile, double bpm) { tempi.tell(tile, { bpm, 4, TempoSource::Length }); }
    void matchTempos(bool on)
    {
        auto settings = controls->gridSettings();
        settings.matchTempos = on;
        controls->setGridSettings(settings);
    }
    std::vector<double> rates() const
    {
        std::vector<double> rates;
        for (std::size_t loop = 0; loop < controls->tileCount(); ++loop)
            rates.push_back(platform.engine.outputRate(loop));
        return rates;
    }

    FakeLoopTempi tempi;
    FakeLoopSettings loopSettings;
    std::unique_ptr<LoopControls> controls;
    std::map<std::string, int> told;
};

TEST_F(LoopControlsTest, ATempoOrVolumeMoveIsOneSettingOfTheEngineThatEveryListenerHears)
{
    make();
    controls->setTempo(1.25f);
    controls->setVolume(0.5f);
    EXPECT_THAT(platform.engine.calls, ElementsAre("rates 1.250000 1.250000 1.250000", "volumes 0.500000"));
    for (std::size_t loop = 0; loop < 3; ++loop) {
        EXPECT_EQ(platform.engine.outputRate(loop), 1.25);
        EXPECT_EQ(player(loop).volume, 0.5);
    }
    EXPECT_EQ(controls->tempo(), 1.25f);
    EXPECT_EQ(controls->volume(), 0.5f);
    EXPECT_EQ(told["tempo"], 1);
    EXPECT_EQ(told["volume"], 1);

    // A value that does not change is no news, and no work for the engine.
    controls->setTempo(1.25f);
    controls->setVolume(0.5f);
    EXPECT_EQ(platform.engine.calls.size(), 2u);
    EXPECT_EQ(told["tempo"], 1);
    EXPECT_EQ(told["volume"], 1);
}

TEST_F(LoopControlsTest, TheSlidersAreReadOnceAndNewLoopsTakeTheControlsValues)
{
    make();
    controls->setTempo(1.25f);
    controls->setVolume(0.5f);
    tempo.current = 0.5f;
    volume.current = 0.0f;
    testing::internal::CaptureStdout();
    controls->openBundledLoops();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(platform.engine.players.size(), 6u);
    for (std::size_t loop = 0; loop < 3; ++loop) {
        EXPECT_EQ(platform.engine.outputRate(loop), 1.25);
        EXPECT_EQ(player(3 + loop).volume, 0.5);
    }
}

TEST_F(LoopControlsTest, PlayingATileLightsItAndATileThatDoesNotExistIsIgnored)
{
    make();
    EXPECT_EQ(playTile(1), "Players playing: 1\n");
    EXPECT_TRUE(player(1).playing);
    EXPECT_EQ(controls->litTile(), 1u);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s1");
    EXPECT_EQ(told["lit"], 1);
    EXPECT_TRUE(controls->isPlaying());

    // A note for tile 9 of 3, or for the tile just past the last, does nothing.
    platform.engine.calls.clear();
    EXPECT_EQ(playTile(9), "");
    EXPECT_EQ(playTile(3), "");
    EXPECT_THAT(platform.engine.calls, IsEmpty());
    EXPECT_TRUE(player(1).playing);
    EXPECT_EQ(controls->litTile(), 1u);
    EXPECT_EQ(told["lit"], 1);

    // As a click: nothing while the engine is stopped.
    platform.engine.running = false;
    EXPECT_EQ(playTile(2), "");
    EXPECT_EQ(player(2).plays, 0);
}

TEST_F(LoopControlsTest, StopDarkensTheLitTileAndStopsEveryLoop)
{
    make();
    auto& trigger = *platform.interAppAudio.madeTriggers.back();
    playTile(2);
    controls->stop();
    EXPECT_FALSE(controls->isPlaying());
    EXPECT_EQ(controls->litTile(), std::nullopt);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
    EXPECT_EQ(told["lit"], 2);
    EXPECT_THAT(trigger.states, ElementsAre(0, 1, 0));
}

TEST_F(LoopControlsTest, ALoopThatEndsByItselfIsTold)
{
    make();
    playTile(0);
    player(0).reachEnd();
    EXPECT_EQ(told["end"], 1);
    EXPECT_FALSE(controls->isPlaying());
    EXPECT_EQ(controls->litTile(), 0u);
}

TEST_F(LoopControlsTest, TheLitTileIsTheStoredOneWhenItNamesATile)
{
    struct Case {
        std::optional<DefaultsValue> stored;
        std::optional<std::size_t> lit;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { DefaultsValue("s2"), 2u },
        { DefaultsValue("s0"), 0u },
        { DefaultsValue("s3"), std::nullopt },
        { DefaultsValue("s02"), std::nullopt },
        { DefaultsValue("s+1"), std::nullopt },
        { DefaultsValue("s-1"), std::nullopt },
        { DefaultsValue("s1 "), std::nullopt },
        { DefaultsValue("s"), std::nullopt },
        { DefaultsValue("1"), std::nullopt },
        { DefaultsValue("s18446744073709551617"), std::nullopt },
        { DefaultsValue(std::int64_t(1)), std::nullopt },
    };
    for (const auto& test : cases) {
        platform.defaults.values.clear();
        if (test.stored)
            platform.defaults.setObject(*test.stored, "fileNameActive");
        make();
        EXPECT_EQ(controls->litTile(), test.lit);
        // The stored text is kept as it is: only a play, Stop or new loops write it.
        EXPECT_EQ(platform.defaults.valueForKey("fileNameActive"), test.stored);
    }
}

TEST_F(LoopControlsTest, NewTilesAreToldAndTheLitTileGoesDarkOrFollowsItsFile)
{
    TemporaryDirectory folder;
    for (auto* name : { "s1.wav", "s2.wav", "s3.wav" })
        std::ofstream(folder.path() / name) << "audio";
    make();
    playTile(2);
    testing::internal::CaptureStdout();
    controls->openLoopFolder(folder.path().string());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(controls->tileCount(), 3u);
    EXPECT_EQ(told["tiles"], 1);
    EXPECT_EQ(told["lit"], 2);
    EXPECT_EQ(controls->litTile(), std::nullopt);
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));

    // The lit loop's file moves up when a file before it goes.
    playTile(2);
    std::filesystem::remove(folder.path() / "s1.wav");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(controls->refreshLoops());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(controls->tileCount(), 2u);
    EXPECT_EQ(controls->litTile(), 1u);
    EXPECT_EQ(platform.defaults.textForKey("fileNameActive"), "s1");
    EXPECT_EQ(told["tiles"], 2);

    // A refresh with no loop file changed is no news.
    EXPECT_FALSE(controls->refreshLoops());
    EXPECT_EQ(told["tiles"], 2);

    std::filesystem::remove(folder.path() / "s3.wav");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(controls->refreshLoops());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(controls->litTile(), std::nullopt);
    EXPECT_EQ(playTile(1), "");
}

TEST_F(LoopControlsTest, TheSessionTempoIsTheLitTilesOwnOrTheMostCommonOneAtTheRate)
{
    make({ "s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3" });
    ASSERT_EQ(tempi.files.size(), 4u);
    EXPECT_EQ(tempi.files[2].lastPathComponent(), "s2.mp3");
    EXPECT_EQ(controls->sessionTempo(), std::nullopt);

    // Until every tile's tempo is found, the most common one may still change.
    findTempo(0, 90);
    findTempo(3, 120);
    findTempo(1, 120);
    EXPECT_EQ(told["tile tempo"], 3);
    EXPECT_EQ(controls->tileTempo(1), (LoopTempo { 120, 4, TempoSource::Length }));
    EXPECT_EQ(controls->tileTempo(2), std::nullopt);
    EXPECT_EQ(controls->sessionTempo(), std::nullopt);
    // A lit tile whose tempo is not found yet has none either.
    playTile(2);
    EXPECT_EQ(controls->sessionTempo(), std::nullopt);

    findTempo(2, 90.02);
    controls->setTempo(1.25f);
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90.02 * 1.25);
    playTile(0);
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90 * 1.25);
    // With nothing lit it is the most common tempo, tempi a tenth apart counting as one; of two as
    // common, the first tile's.
    controls->stop();
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90 * 1.25);
    findTempo(0, 120);
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 120 * 1.25);
}

// Bundled loops are kept by their names; whole beats still fill a loop whose tempo is set.
TEST_F(LoopControlsTest, ATempoSetWinsFitsTheLoopAndIsForgottenByDetectingAgain)
{
    loopSettings.setSetting("s2.mp3", { .playMode = PlayMode::Loop, .beats = 8 });
    make();
    // Nothing can be fitted before the loop's own tempo tells its length.
    controls->setTileTempo(0, 95);
    EXPECT_EQ(loopSettings.settings.count("s0.mp3"), 0u);
    EXPECT_EQ(told["tile tempo"], 0);

    for (std::size_t tile = 0; tile < 3; ++tile)
        findTempo(tile, 120);
    EXPECT_EQ(controls->tileTempo(2), (LoopTempo { 240, 8, TempoSource::Set }));
    controls->setTileTempo(0, 95);
    EXPECT_EQ(told["tile tempo"], 4);
    EXPECT_EQ(controls->tileTempo(0), (LoopTempo { 90, 3, TempoSource::Set }));
    EXPECT_EQ(loopSettings.settingOf("s0.mp3"), (LoopSetting { .tempo = 90.0, .beats = 3 }));
    // The slowest is one beat.
    controls->setTileTempo(1, 1);
    EXPECT_EQ(controls->tileTempo(1), (LoopTempo { 30, 1, TempoSource::Set }));

    // Set tempi count as the tiles' own.
    controls->setTempo(1.25f);
    playTile(0);
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90 * 1.25);
    controls->setTileTempo(1, 95);
    controls->stop();
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90 * 1.25);

    // Detecting again forgets the tempo, and nothing else set.
    controls->detectTileTempoAgain(2);
    EXPECT_EQ(controls->tileTempo(2), (LoopTempo { 120, 4, TempoSource::Length }));
    EXPECT_EQ(loopSettings.settingOf("s2.mp3"), (LoopSetting { .playMode = PlayMode::Loop }));
    controls->detectTileTempoAgain(0);
    EXPECT_EQ(loopSettings.settings.count("s0.mp3"), 0u);
}

TEST_F(LoopControlsTest, MatchedTemposFollowTheTempoSetForATile)
{
    make();
    matchTempos(true);
    for (std::size_t tile = 0; tile < 3; ++tile)
        findTempo(tile, 120);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.0));
    controls->setTileTempo(2, 240);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 0.5));
    controls->detectTileTempoAgain(2);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.0));
}

TEST_F(LoopControlsTest, ALoopFoldersTileIsSetUnderItsFilesPath)
{
    TemporaryDirectory folder;
    std::ofstream(folder.path() / "s1.wav") << "audio";
    make();
    testing::internal::CaptureStdout();
    controls->openLoopFolder(folder.path().string());
    testing::internal::GetCapturedStdout();
    findTempo(0, 120);
    controls->setTileTempo(0, 240);
    EXPECT_EQ(loopSettings.settingOf((folder.path() / "s1.wav").string()),
        (LoopSetting { .tempo = 240.0, .beats = 8 }));
    EXPECT_EQ(loopSettings.settings.count("s1.wav"), 0u);
}

TEST_F(LoopControlsTest, NewTilesHaveTheirTempiFoundAgainAndTheOldOnesAreTooLate)
{
    make();
    auto oldTiles = tempi.tell;
    findTempo(0, 120);
    testing::internal::CaptureStdout();
    controls->openBundledLoops();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tempi.files.size(), 3u);
    EXPECT_EQ(controls->tileTempo(0), std::nullopt);

    // Tempi that arrive after the controls are gone change nothing.
    controls.reset();
    oldTiles(1, { 120, 4, TempoSource::Length });
    findTempo(1, 120);
}

TEST_F(LoopControlsTest, MatchTemposPlaysEveryTileAtTheMostCommonTempoAtTheRateOnceTheTempiAreFound)
{
    make({ "s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3" });
    EXPECT_FALSE(controls->gridSettings().matchTempos);
    matchTempos(true);
    EXPECT_EQ(told["grid"], 1);
    EXPECT_EQ(platform.defaults.stored.at("matchTempos"), DefaultsValue(true));
    // Nothing is known yet: every tile plays at the tempo's rate, and the engine is not asked again.
    EXPECT_THAT(platform.engine.calls, IsEmpty());

    // A tile whose own tempo is found keeps the tempo's rate until the most common one is known too.
    findTempo(0, 120);
    findTempo(2, 90);
    findTempo(3, 100);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.0, 1.0));
    EXPECT_THAT(platform.engine.calls, IsEmpty());
    findTempo(1, 120);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 120.0 / 90, 1.2));
    EXPECT_EQ(platform.engine.calls.size(), 1u);

    // A move of the tempo is still one change of the engine, each tile at its own rate.
    platform.engine.calls.clear();
    controls->setTempo(1.25f);
    EXPECT_THAT(platform.engine.calls, ElementsAre("rates 1.250000 1.250000 1.666667 1.500000"));
    EXPECT_EQ(told["tempo"], 1);
    // Every tile sounds at the session tempo, and the label says so whichever is lit.
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 150);
    playTile(2);
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 150);

    // Off again: every tile at the tempo's rate, the lit one's own tempo at it.
    platform.engine.calls.clear();
    matchTempos(false);
    EXPECT_THAT(platform.engine.calls, ElementsAre("rates 1.250000 1.250000 1.250000 1.250000"));
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90 * 1.25);
    EXPECT_EQ(platform.defaults.stored.at("matchTempos"), DefaultsValue(false));
    EXPECT_EQ(told["grid"], 2);
}

TEST_F(LoopControlsTest, MatchTemposChangesNothingWhenEveryTileHasOneTempo)
{
    make();
    tempi.findAll(120);
    controls->setTempo(0.75f);
    platform.engine.calls.clear();
    matchTempos(true);
    EXPECT_THAT(platform.engine.calls, IsEmpty());
    EXPECT_THAT(rates(), ElementsAre(0.75, 0.75, 0.75));
    EXPECT_DOUBLE_EQ(*controls->sessionTempo(), 90);
}

TEST_F(LoopControlsTest, MatchTemposFromTheDefaultsHoldsForNewTilesOnceTheirTempiAreFound)
{
    platform.defaults.setObject(true, "matchTempos");
    make();
    EXPECT_TRUE(controls->gridSettings().matchTempos);
    findTempo(0, 120);
    findTempo(1, 120);
    findTempo(2, 80);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.5));

    // New tiles start at the tempo's rate, as the model builds them, until their tempi are found.
    testing::internal::CaptureStdout();
    controls->openBundledLoops();
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.0));
    tempi.findAll(100);
    EXPECT_THAT(rates(), ElementsAre(1.0, 1.0, 1.0));
    findTempo(1, 50);
    EXPECT_THAT(rates(), ElementsAre(1.0, 2.0, 1.0));
}

TEST_F(LoopControlsTest, TheGridSettingsAreKeptInTheDefaultsAndBeatsPerBarStaysInItsRange)
{
    make();
    GridSettings settings {
        .matchTempos = false, .quantize = Quantize::Bar, .beatsPerBar = 7, .legato = true
    };
    controls->setGridSettings(settings);
    EXPECT_EQ(controls->gridSettings(), settings);
    EXPECT_EQ(platform.defaults.textForKey("quantize"), "bar");
    EXPECT_EQ(platform.defaults.valueForKey("beatsPerBar"), DefaultsValue(std::int64_t(7)));
    EXPECT_EQ(platform.defaults.valueForKey("legato"), DefaultsValue(true));
    EXPECT_EQ(controls->gridSettings().beatsPerLine(), 7u);
    EXPECT_EQ(told["grid"], 1);
    // The same settings again are no news.
    controls->setGridSettings(settings);
    EXPECT_EQ(told["grid"], 1);

    settings.beatsPerBar = 0;
    controls->setGridSettings(settings);
    EXPECT_EQ(controls->gridSettings().beatsPerBar, GridSettings::minimumBeatsPerBar);
    settings.beatsPerBar = 1000;
    controls->setGridSettings(settings);
    EXPECT_EQ(controls->gridSettings().beatsPerBar, GridSettings::maximumBeatsPerBar);
}

TEST_F(LoopControlsTest, PressesAndReleasesPlayEachTileAsItsModeWants)
{
    // Tile 0 plays before each case; then the case's tile is pressed and released, twice.
    struct Case {
        std::size_t tile;
        PlayMode mode;
        Repetition repeats;
        bool playsAfterRelease;
        bool playsAfterSecondPress;
    };
    make({ "s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3" });
    for (auto [tile, mode, repeats, afterRelease, afterSecondPress] : {
             Case { 1, PlayMode::Once, Repetition::Off, true, true },
             Case { 2, PlayMode::Loop, Repetition::On, true, true },
             Case { 3, PlayMode::Gate, Repetition::On, false, true },
             Case { 4, PlayMode::Toggle, Repetition::On, true, false },
         }) {
        SCOPED_TRACE(std::string(nameOf(mode)));
        controls->setTileMode(tile, mode);
        EXPECT_EQ(controls->tileMode(tile), mode);
        EXPECT_EQ(player(tile).repetition, repeats);
        EXPECT_EQ(player(0).repetition, Repetition::Off);
        testing::internal::CaptureStdout();
        controls->playTile(0);

        // Whatever the mode, a start stops the other tiles.
        controls->pressTile(tile);
        EXPECT_TRUE(player(tile).playing);
        EXPECT_FALSE(player(0).playing);
        controls->releaseTile(tile);
        EXPECT_EQ(player(tile).playing, afterRelease);
        EXPECT_EQ(controls->litTile().has_value(), afterRelease);

        controls->pressTile(tile);
        EXPECT_EQ(player(tile).playing, afterSecondPress);
        controls->releaseTile(tile);
        EXPECT_EQ(player(tile).playing, afterSecondPress && afterRelease);
        (void)testing::internal::GetCapturedStdout();
    }
}

TEST_F(LoopControlsTest, ATileKeepsItsModeWhileItsFileStaysAmongTheTiles)
{
    make();
    controls->setTileMode(2, PlayMode::Gate);
    int toldModes = 0;
    controls->addTileModeListener([&] { ++toldModes; });
    controls->setTileMode(2, PlayMode::Gate);
    EXPECT_EQ(toldModes, 0);
    controls->setTileMode(0, PlayMode::Loop);
    EXPECT_EQ(toldModes, 1);

    // New players of the same files take the modes again.
    auto oldPlayer = controls->tilePlayers()[2];
    controls->openBundledLoops();
    auto tilePlayer = [&](std::size_t tile) {
        return static_cast<FakeAudioEngine::Player&>(*controls->tilePlayers()[tile]);
    };
    ASSERT_NE(controls->tilePlayers()[2], oldPlayer);
    EXPECT_EQ(controls->tileMode(2), PlayMode::Gate);
    EXPECT_EQ(tilePlayer(2).repetition, Repetition::On);
    EXPECT_EQ(tilePlayer(1).repetition, Repetition::Off);
    // A tile that does not exist has no mode to set and nothing to press.
    controls->setTileMode(7, PlayMode::Loop);
    EXPECT_EQ(controls->tileMode(7), PlayMode::Once);
    controls->pressTile(7);
    controls->releaseTile(7);
}

TEST_F(LoopControlsTest, AQuantisedTapWaitsBlinkingForTheLineAndASecondTapOrStopCancelsIt)
{
    make();
    controls->setGridSettings({ .quantize = Quantize::Bar, .beatsPerBar = 4 });
    EXPECT_EQ(platform.engine.launchGrid.beatsPerLine, 4u);
    tempi.findAll(120);
    EXPECT_EQ(player(0).beats, 4);

    // Nothing sounds: the first tap starts at once and sets the grid.
    (void)playTile(0);
    EXPECT_TRUE(player(0).playing);
    EXPECT_EQ(controls->litTile(), 0u);

    // The next waits, and the tile that sounds goes on, lit, until the line.
    told["lit"] = 0;
    controls->pressTile(1);
    EXPECT_TRUE(player(0).playing);
    EXPECT_EQ(controls->litTile(), 0u);
    EXPECT_EQ(controls->waitingTile(), 1u);
    EXPECT_TRUE(controls->waitingTileShowsLit());
    EXPECT_EQ(told["lit"], 1);
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_FALSE(controls->waitingTileShowsLit());
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_TRUE(controls->waitingTileShowsLit());
    EXPECT_EQ(told["lit"], 3);

    // A second tap cancels the start alone.
    controls->pressTile(1);
    EXPECT_TRUE(platform.engine.called("cancel s1.mp3"));
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_TRUE(player(0).playing);
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_FALSE(controls->waitingTileShowsLit());

    // On the line the new tile begins and lights.
    testing::internal::CaptureStdout();
    controls->pressTile(2);
    platform.engine.reachLine();
    EXPECT_TRUE(player(2).playing);
    EXPECT_FALSE(player(0).playing);
    EXPECT_EQ(controls->litTile(), 2u);
    EXPECT_EQ(controls->waitingTile(), std::nullopt);

    // Stop is immediate and cancels what waits.
    controls->pressTile(1);
    controls->stop();
    (void)testing::internal::GetCapturedStdout();
    EXPECT_FALSE(player(1).waiting);
    EXPECT_FALSE(player(2).playing);
    EXPECT_EQ(controls->litTile(), std::nullopt);

    // Off again, a tap starts at once.
    controls->setGridSettings({});
    EXPECT_EQ(platform.engine.launchGrid.beatsPerLine, 0u);
}

TEST_F(LoopControlsTest, AQuantisedToggleStopWaitsBlinkingForTheLineAndAThirdTapKeepsTheLoopPlaying)
{
    make();
    controls->setTileMode(1, PlayMode::Toggle);
    controls->setGridSettings({ .quantize = Quantize::Bar, .beatsPerBar = 4 });
    tempi.findAll(120);
    testing::internal::CaptureStdout();
    controls->pressTile(1);
    ASSERT_TRUE(player(1).playing);
    auto& trigger = static_cast<FakeTrigger&>(*model->transportTrigger);

    // The second tap: the stop waits for the line, and the tile plays on, lit, blinking.
    told["lit"] = 0;
    controls->pressTile(1);
    EXPECT_TRUE(platform.engine.called("stop on grid s1.mp3"));
    EXPECT_TRUE(player(1).playing);
    EXPECT_TRUE(controls->isPlaying());
    EXPECT_EQ(controls->litTile(), 1u);
    EXPECT_EQ(controls->waitingTile(), 1u);
    EXPECT_TRUE(controls->waitingTileShowsLit());
    EXPECT_EQ(told["lit"], 1);
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_FALSE(controls->waitingTileShowsLit());
    EXPECT_EQ(told["lit"], 2);

    // The third cancels the stop: the loop goes on, lit, and the blinking ends.
    controls->pressTile(1);
    EXPECT_TRUE(platform.engine.called("keep s1.mp3"));
    EXPECT_TRUE(player(1).playing);
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_EQ(controls->litTile(), 1u);
    EXPECT_EQ(told["lit"], 3);
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_FALSE(controls->waitingTileShowsLit());
    EXPECT_EQ(told["lit"], 3);
    EXPECT_EQ(player(1).plays, 1);

    // Tapped again, it stops on the line, and goes dark as after a Stop.
    controls->pressTile(1);
    EXPECT_EQ(controls->waitingTile(), 1u);
    trigger.states.clear();
    told["lit"] = 0;
    platform.engine.reachLine();
    EXPECT_FALSE(player(1).playing);
    EXPECT_FALSE(controls->isPlaying());
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_EQ(controls->litTile(), std::nullopt);
    EXPECT_EQ(told["lit"], 1);
    EXPECT_THAT(trigger.states, ElementsAre(0));
    platform.mainQueue.runAllAfterTheirDelays();
    EXPECT_FALSE(controls->waitingTileShowsLit());

    // The next tap starts it again.
    controls->pressTile(1);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(player(1).playing);
    EXPECT_EQ(controls->litTile(), 1u);
}

TEST_F(LoopControlsTest, StopAnotherTileOrNoGridLeaveNoToggleStopWaiting)
{
    make();
    controls->setTileMode(1, PlayMode::Toggle);
    controls->setGridSettings({ .quantize = Quantize::Bar, .beatsPerBar = 4 });
    testing::internal::CaptureStdout();
    // Until the loop's beats are known it gives no grid: its stop is at once.
    controls->pressTile(1);
    controls->pressTile(1);
    EXPECT_FALSE(player(1).playing);
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_EQ(controls->litTile(), std::nullopt);

    tempi.findAll(120);
    auto stopWaits = [&] {
        controls->pressTile(1);
        ASSERT_TRUE(player(1).playing);
        controls->pressTile(1);
        ASSERT_EQ(controls->waitingTile(), 1u);
    };
    // Stop is immediate.
    stopWaits();
    platform.engine.calls.clear();
    controls->stop();
    EXPECT_THAT(platform.engine.calls, ElementsAre("stop s1.mp3"));
    EXPECT_FALSE(player(1).isStopWaiting());
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_EQ(controls->litTile(), std::nullopt);

    // Another tile's start replaces the stop: the other tile waits, and the toggle tile sounds until that
    // one begins.
    stopWaits();
    controls->pressTile(2);
    EXPECT_EQ(controls->waitingTile(), 2u);
    EXPECT_TRUE(player(1).playing);
    platform.engine.reachLine();
    EXPECT_TRUE(player(2).playing);
    EXPECT_FALSE(player(1).playing);
    EXPECT_EQ(controls->litTile(), 2u);
    // A stop on the line that the main queue tells only after another tile lit leaves that one lit.
    player(1).eventHandler(PlayEvent::StoppedOnGrid);
    EXPECT_EQ(controls->litTile(), 2u);

    // A tap on the toggle tile while another tile's start waits: the stop replaces that start.
    controls->pressTile(1);
    ASSERT_EQ(controls->waitingTile(), 1u);
    platform.engine.reachLine();
    controls->pressTile(0);
    ASSERT_EQ(controls->waitingTile(), 0u);
    controls->pressTile(1);
    EXPECT_FALSE(player(0).waiting);
    EXPECT_EQ(controls->waitingTile(), 1u);
    platform.engine.reachLine();
    EXPECT_FALSE(player(0).playing);
    EXPECT_FALSE(player(1).playing);
    EXPECT_EQ(controls->litTile(), std::nullopt);

    // With Quantize off the toggle stop is at once.
    controls->pressTile(1);
    controls->setGridSettings({});
    platform.engine.calls.clear();
    controls->pressTile(1);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_THAT(platform.engine.calls, ElementsAre("stop s1.mp3"));
    EXPECT_FALSE(player(1).playing);
    EXPECT_EQ(controls->waitingTile(), std::nullopt);
    EXPECT_EQ(controls->litTile(), std::nullopt);
}

} // namespace

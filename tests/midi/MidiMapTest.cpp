/*
 * Follows a MIDI trigger from its binding to its effect. A MidiMap pairs notes and control changes
 * with tiles and other controls, litPadMessages turns the map and a set of lit tiles into note
 * messages, and MidiRouting starts the player of the tile a note-on is bound to. Routing works
 * from the map and players given to its last update, so a changed binding is followed by another
 * update before the test expects its effect. Fake defaults and a fake audio engine stand in for
 * storage and sound.
 */
#include "platform/midi/MidiMap.h"

#include "platform/midi/LitPads.h"
#include "platform/midi/MidiRouting.h"
#include "tests/fakes/FakeAudioEngine.h"
#include "tests/fakes/FakeUserDefaults.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

constexpr MidiTrigger note(std::uint8_t number)
{
    return { .kind = MidiTrigger::Kind::Note, .number = number };
}
constexpr MidiTrigger control(std::uint8_t number)
{
    return { .kind = MidiTrigger::Kind::ControlChange, .number = number };
}
constexpr MidiTarget tile(std::size_t index)
{
    return { .kind = MidiTarget::Kind::Tile, .tile = index };
}
constexpr MidiTarget stop { .kind = MidiTarget::Kind::Stop };
constexpr MidiTarget volume { .kind = MidiTarget::Kind::VolumeSlider };
constexpr MidiTarget tempo { .kind = MidiTarget::Kind::TempoSlider };
constexpr MidiTarget matchTempos { .kind = MidiTarget::Kind::MatchTempos };
constexpr MidiTarget quantize { .kind = MidiTarget::Kind::Quantize };

TEST(MidiMap, TheDefaultMapSuitsPadControllers)
{
    MidiMap map(3);
    // Tile notes count up from 36, so with three tiles the last is 36 + 2 = 38 and note 39 is
    // bound to nothing.
    EXPECT_EQ(map.targetOf(note(36)), tile(0));
    EXPECT_EQ(map.targetOf(note(38)), tile(2));
    EXPECT_EQ(map.targetOf(note(39)), std::nullopt);
    EXPECT_EQ(map.targetOf(note(35)), stop);
    EXPECT_EQ(map.targetOf(control(7)), volume);
    EXPECT_EQ(map.targetOf(control(1)), tempo);
    // The kind is part of a trigger: control 7 and note 36 are bound, yet note 7 and control 36
    // are not.
    EXPECT_EQ(map.targetOf(note(7)), std::nullopt);
    EXPECT_EQ(map.targetOf(control(36)), std::nullopt);
    EXPECT_EQ(map.mappedNotes(), (std::vector<std::uint8_t> { 35, 36, 37, 38 }));
    EXPECT_EQ(map.triggerOf(matchTempos), std::nullopt);
    EXPECT_EQ(map.triggerOf(quantize), std::nullopt);
}

TEST(MidiMap, TilesPastTheLastNoteHaveNone)
{
    MidiMap map(100);
    // Tile 91 gets 36 + 91 = 127, the highest MIDI note; tile 92 would need 128, so it stays
    // unbound instead of wrapping round.
    EXPECT_EQ(map.triggerOf(tile(91)), note(127));
    EXPECT_EQ(map.triggerOf(tile(92)), std::nullopt);
}

TEST(MidiMap, BindingMovesATriggerAndReplacesTheControlsOwn)
{
    MidiMap map(3);
    // Bindings are one to one, so this single call undoes two: tile 0 loses note 36, and stop
    // gives up its former note 35.
    map.bind(note(36), stop);
    EXPECT_EQ(map.targetOf(note(36)), stop);
    EXPECT_EQ(map.targetOf(note(35)), std::nullopt);
    EXPECT_EQ(map.triggerOf(tile(0)), std::nullopt);

    // A target has one trigger across both kinds, so taking a control change releases note 37.
    map.bind(control(20), tile(1));
    EXPECT_EQ(map.triggerOf(tile(1)), control(20));
    EXPECT_EQ(map.targetOf(note(37)), std::nullopt);

    map.forget(volume);
    EXPECT_EQ(map.targetOf(control(7)), std::nullopt);
    EXPECT_EQ(map.triggerOf(volume), std::nullopt);
}

TEST(MidiMap, ASavedMapLoadsAsItWas)
{
    MidiMap map(3);
    map.bind(note(60), tile(2));
    map.bind(note(36), tempo);
    map.forget(volume);
    map.bind(control(20), matchTempos);
    map.bind(note(70), quantize);
    FakeUserDefaults defaults;
    EXPECT_TRUE(map.save(defaults));
    EXPECT_EQ(defaults.textForKey("match tempos"), "control 20");
    EXPECT_EQ(defaults.textForKey("quantize"), "note 70");
    EXPECT_EQ(defaults.textForKey("tile 2"), "note 60");
    EXPECT_EQ(defaults.textForKey("tempo"), "note 36");
    // Tile 0 lost note 36 to the tempo. An unbound target is written as "none" because a missing
    // key would bring its default back on loading.
    EXPECT_EQ(defaults.textForKey("tile 0"), "none");
    EXPECT_EQ(defaults.textForKey("volume"), "none");
    EXPECT_EQ(defaults.textForKey("stop"), "note 35");

    // This map starts with the default bindings, so loading has to clear those of tile 0 and
    // volume as well as set the changed ones.
    MidiMap loaded(3);
    loaded.load(defaults);
    for (auto target : { tile(0), tile(1), tile(2), stop, volume, tempo, matchTempos, quantize })
        EXPECT_EQ(loaded.triggerOf(target), map.triggerOf(target)) << target.key();
}

TEST(MidiMap, UnreadableValuesAndMissingKeysKeepTheDefaults)
{
    FakeUserDefaults defaults;
    for (auto* text : { "note 128", "note", "note 3x", "control -1", "pedal 3", "" })
        defaults.setObject(text, "stop");
    // A number where text is expected counts as unreadable, so volume keeps control 7.
    defaults.setObject(std::int64_t { 5 }, "volume");
    MidiMap map(2);
    map.load(defaults);
    EXPECT_EQ(map.triggerOf(stop), note(35));
    EXPECT_EQ(map.triggerOf(volume), control(7));
    EXPECT_EQ(map.triggerOf(tile(1)), note(37));
}

TEST(LitPads, TheLitTilesNotesAreOnAndEveryOtherMappedNoteOff)
{
    MidiMap map(3);
    // This frees note 38, which then gets no message at all, not even a note-off.
    map.bind(control(20), tile(2));
    EXPECT_EQ(litPadMessages(map, { 1 }),
        (std::vector { MidiMessage::noteOff(35), MidiMessage::noteOff(36), MidiMessage::noteOn(37, 127) }));
    EXPECT_EQ(litPadMessages(map, { 0, 1 }),
        (std::vector { MidiMessage::noteOff(35), MidiMessage::noteOn(36, 127), MidiMessage::noteOn(37, 127) }));
    // A tile bound to a control change has no pad to light.
    EXPECT_EQ(litPadMessages(map, { 2 }),
        (std::vector { MidiMessage::noteOff(35), MidiMessage::noteOff(36), MidiMessage::noteOff(37) }));
    // With nothing lit the mapped notes still get their note-offs, which darkens pads lit earlier.
    EXPECT_EQ(litPadMessages(map, {}), litPadMessages(map, { 2 }));
}

TEST(MidiRouting, NoteOnsOfTilesStartTheirPlayersExceptWhileLearning)
{
    // Three tiles but two players: note 38 is mapped to tile 2, which has nothing to start.
    MidiMap map(3);
    FakeAudioEngine engine;
    std::vector<std::shared_ptr<PlayerNode>> players;
    // One tile has no loop.
    for (auto* name : { "s0", "s1" })
        players.push_back(
            engine.makePlayer(std::make_shared<FakeAudioEngine::File>(Url(name)), FileReopening::FromUrl));
    // Returns the tile that was started, or nothing if the callback was not called. It relies on
    // startTile calling back before it returns, and checks that the player belongs to the reported
    // tile.
    auto startedTile = [&](MidiRouting& routing, const MidiMessage& message) -> std::optional<std::size_t> {
        std::optional<std::size_t> started;
        routing.startTile(message, [&](std::size_t tile, PlayerNode& player) {
            EXPECT_EQ(&player, players.at(tile).get());
            started = tile;
        });
        return started;
    };
    MidiRouting routing;
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(36, 100)), std::nullopt);
    routing.update(map, players);
    // Status 0x9A is a note-on on another channel than 0x90, and 1 is the lowest velocity that
    // still counts as one; both are accepted.
    EXPECT_EQ(startedTile(routing, { .status = 0x9A, .data1 = 37, .data2 = 1 }), 1u);
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(38, 100)), std::nullopt);
    // By MIDI convention a note-on with velocity 0 is a note-off.
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(37, 0)), std::nullopt);
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOff(37)), std::nullopt);
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(35, 100)), std::nullopt);
    EXPECT_EQ(startedTile(routing, { .status = 0xB0, .data1 = 36, .data2 = 100 }), std::nullopt);

    routing.setLearning(MidiRouting::Learning::Waiting);
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(36, 100)), std::nullopt);
    // Learning is switched off first, so that the last expectation can only be met through the new
    // binding.
    routing.setLearning(MidiRouting::Learning::Off);
    map.bind(note(36), stop);
    routing.update(map, players);
    EXPECT_EQ(startedTile(routing, MidiMessage::noteOn(36, 100)), std::nullopt);
}

TEST(MidiRouting, PlayersOfReplacedTilesLiveUntilTheAudioThreadNoLongerReadsThem)
{
    MidiMap map(3);
    FakeAudioEngine engine;
    auto makePlayers = [&](std::size_t count) {
        std::vector<std::shared_ptr<PlayerNode>> players;
        // Held by the routing alone, not by the engine.
        for (std::size_t index = 0; index < count; ++index)
            players.push_back(std::make_shared<FakeAudioEngine::Player>(engine, "s" + std::to_string(index)));
        return players;
    };
    MidiRouting routing;
    auto players = makePlayers(3);
    // A weak pointer watches the player without keeping it alive; once the vector is cleared, the
    // routing holds the remaining reference.
    std::weak_ptr<PlayerNode> oldPlayer = players[2];
    routing.update(map, players);
    players.clear();

    // The tiles change while the audio thread starts tile 2: its player stays until that start is done.
    auto fewerPlayers = makePlayers(1);
    std::size_t starts = 0;
    // Updating from inside the callback puts the change in the middle of a start without needing a
    // second thread.
    routing.startTile(MidiMessage::noteOn(38, 100), [&](std::size_t tile, PlayerNode& player) {
        routing.update(map, fewerPlayers);
        EXPECT_EQ(tile, 2u);
        EXPECT_FALSE(oldPlayer.expired());
        EXPECT_EQ(&player, oldPlayer.lock().get());
        ++starts;
    });
    // Shows that the callback ran; otherwise its expectations would have been skipped unnoticed.
    EXPECT_EQ(starts, 1u);
    EXPECT_FALSE(oldPlayer.expired());
    // Tile 2 is gone: its note starts nothing, and the next update frees its player.
    routing.startTile(MidiMessage::noteOn(38, 100), [&](std::size_t, PlayerNode&) { ++starts; });
    EXPECT_EQ(starts, 1u);
    routing.update(map, fewerPlayers);
    EXPECT_TRUE(oldPlayer.expired());
}

} // namespace

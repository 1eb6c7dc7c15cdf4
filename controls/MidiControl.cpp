#include "controls/MidiControl.h"

#include "platform/midi/LitPads.h"
#include "platform/midi/MidiPorts.h"

#include <algorithm>
#include <iostream>

namespace tilebeat {

namespace {

constexpr auto padsOffTimeout = std::chrono::milliseconds(250);

// A note's trigger, for its note-on and its note-off alike.
std::optional<MidiTrigger> triggerOf(const MidiMessage& message)
{
    if (message.isNoteOn() || message.isNoteOff())
        return MidiTrigger { .kind = MidiTrigger::Kind::Note, .number = message.data1 };
    if (message.isControlChange())
        return MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = message.data1 };
    return std::nullopt;
}

// A control change's value on a slider: 0 and 127 are its ends, and 64 its exact middle, so that a knob
// brings the slider back to where it rests.
float sliderValue(std::uint8_t value, LoopControls::Range range)
{
    constexpr std::uint8_t middle = 64;
    double centre = (static_cast<double>(range.minimum) + range.maximum) / 2;
    if (value <= middle)
        return static_cast<float>(range.minimum + (centre - range.minimum) * value / middle);
    return static_cast<float>(centre + (range.maximum - centre) * (value - middle) / (127 - middle));
}

} // namespace

MidiControl::MidiControl(
    LoopControls& controls, MidiPorts& midi, AudioThreadStarts* starts, UserDefaults& mapDefaults)
    : m_controls(controls)
    , m_midi(midi)
    , m_mapDefaults(mapDefaults)
    , m_map(controls.tileCount())
{
    m_map.load(m_mapDefaults);
    m_midi.routing().update(m_map, padPlayers());
    m_midi.setAudioThreadStarts(starts);
    m_midi.setReceiver([this](const std::vector<MidiInput>& inputs) { receive(inputs); });
    // The controls may outlive this: its listeners then do nothing.
    m_controls.addLitTileListener([this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock())
            showLitTile();
    });
    m_controls.addTilesListener([this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock())
            tilesChanged();
    });
    auto updateRouting = [this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock())
            m_midi.routing().update(m_map, padPlayers());
    };
    m_controls.addTileModeListener(updateRouting);
    m_controls.addGridSettingsListener(updateRouting);
    showLitTile();
}

MidiControl::~MidiControl()
{
    m_midi.setReceiver(nullptr);
    m_midi.setAudioThreadStarts(nullptr);
    m_midi.routing().update(m_map, {});
    m_midi.routing().setLearning(MidiRouting::Learning::Off);
}

void MidiControl::learn(MidiTarget target)
{
    m_learning = target;
    m_midi.routing().setLearning(MidiRouting::Learning::Waiting);
    if (learningChanged)
        learningChanged();
}

void MidiControl::cancelLearning()
{
    m_learning.reset();
    m_midi.routing().setLearning(MidiRouting::Learning::Off);
    if (learningChanged)
        learningChanged();
}

void MidiControl::forget(MidiTarget target)
{
    m_map.forget(target);
    mapChanged();
}

void MidiControl::turnPadsOff()
{
    m_padsOff = true;
    if (!m_midi.send(litPadMessages(m_map, {})) || !m_midi.waitUntilSent(padsOffTimeout))
        std::cerr << "tilebeat: warning: the controller's pads could not all be turned off\n";
}

void MidiControl::receive(const std::vector<MidiInput>& inputs)
{
    // Of the tiles played together only the last one sounds on: only it is tapped. A loop that the
    // audio thread started has already replaced what the tiles and Stop did before it.
    std::optional<std::size_t> played;
    auto lastStarted = std::find_if(inputs.rbegin(), inputs.rend(), [](const MidiInput& input) {
        return input.startedTile.has_value();
    }).base();
    for (auto at = inputs.begin(); at != inputs.end(); ++at) {
        auto& input = *at;
        if (m_learning) {
            bindLearnedTrigger(input.message);
            continue;
        }
        auto trigger = triggerOf(input.message);
        auto target = trigger ? m_map.targetOf(*trigger) : std::nullopt;
        // What sets a value rather than plays counts even before the loop the audio thread started.
        bool setsValue
            = target && target->kind != MidiTarget::Kind::Tile && target->kind != MidiTarget::Kind::Stop;
        if (!target || (at < lastStarted && !setsValue))
            continue;
        // A control change drives a tile or Stop as a button: pressed at any value but 0.
        bool pressed = input.message.isNoteOn() || (input.message.isControlChange() && input.message.data2 > 0);
        switch (target->kind) {
        case MidiTarget::Kind::Tile:
            if (pressed) {
                played = target->tile;
                break;
            }
            // A release after its press in one delivery ends what the press started.
            if (played == target->tile) {
                m_controls.pressTile(*played);
                played.reset();
            }
            m_controls.releaseTile(target->tile);
            break;
        case MidiTarget::Kind::Stop:
            if (!pressed)
                break;
            played.reset();
            // A stop on the audio thread is done: stopping again could stop a loop started after it.
            if (input.stoppedLoops)
                m_controls.showStoppedOnAudioThread();
            else
                m_controls.stop();
            break;
        case MidiTarget::Kind::VolumeSlider:
        case MidiTarget::Kind::TempoSlider:
            moveSlider(target->kind, input.message.data2);
            break;
        case MidiTarget::Kind::MatchTempos:
        case MidiTarget::Kind::Quantize:
            // As a button too: Match tempos goes on or off, quantise to the next of off, beat and bar.
            if (pressed)
                stepGridSetting(target->kind);
            break;
        }
    }
    if (played)
        m_controls.pressTile(*played);
}

void MidiControl::bindLearnedTrigger(const MidiMessage& message)
{
    auto trigger = triggerOf(message);
    // The release of a pad pressed before learning began binds nothing.
    if (!trigger || !m_learning || message.isNoteOff())
        return;
    m_map.bind(*trigger, *m_learning);
    mapChanged();
    cancelLearning();
}

void MidiControl::mapChanged()
{
    if (!m_map.save(m_mapDefaults))
        std::cerr << "tilebeat: warning: the MIDI map could not be saved\n";
    applyMap();
}

void MidiControl::tilesChanged()
{
    // The default map of the new tiles, with what the map file binds over it.
    m_map = MidiMap(m_controls.tileCount());
    m_map.load(m_mapDefaults);
    applyMap();
}

std::vector<std::shared_ptr<PlayerNode>> MidiControl::padPlayers() const
{
    // A Toggle tile's press may stop it, and with a launch grid any press may cancel a start that waits:
    // the main thread decides those, and the audio thread does not start such tiles.
    auto players = m_controls.tilePlayers();
    bool quantised = m_controls.gridSettings().beatsPerLine() > 0;
    for (std::size_t tile = 0; tile < players.size(); ++tile) {
        if (quantised || m_controls.tileMode(tile) == PlayMode::Toggle)
            players[tile] = nullptr;
    }
    return players;
}

void MidiControl::applyMap()
{
    m_midi.routing().update(m_map, padPlayers());
    m_shownLitTiles.reset();
    showLitTile();
}

void MidiControl::moveSlider(MidiTarget::Kind slider, std::uint8_t value)
{
    if (slider == MidiTarget::Kind::VolumeSlider)
        m_controls.setVolume(sliderValue(value, m_controls.volumeRange()));
    else
        m_controls.setTempo(sliderValue(value, m_controls.tempoRange()));
}

void MidiControl::stepGridSetting(MidiTarget::Kind setting)
{
    auto settings = m_controls.gridSettings();
    if (setting == MidiTarget::Kind::MatchTempos) {
        settings.matchTempos = !settings.matchTempos;
    } else {
        constexpr Quantize next[] = { Quantize::Beat, Quantize::Bar, Quantize::Off };
        settings.quantize = next[static_cast<std::size_t>(settings.quantize)];
    }
    m_controls.setGridSettings(settings);
}

void MidiControl::showLitTile()
{
    if (m_padsOff)
        return;
    // A pad whose tile waits for the beat grid blinks with the tile.
    std::vector<std::size_t> lit;
    auto waiting = m_controls.waitingTile();
    if (auto litTile = m_controls.litTile(); litTile && litTile != waiting)
        lit.push_back(*litTile);
    if (waiting && m_controls.waitingTileShowsLit())
        lit.push_back(*waiting);
    if (m_shownLitTiles == lit)
        return;
    if (m_midi.send(litPadMessages(m_map, lit)))
        m_shownLitTiles = lit;
}

} // namespace tilebeat

#include "controls/MidiControl.h"

#include "platform/core/UserDefaults.h"
#include "platform/midi/LitPads.h"
#include "platform/midi/MidiPorts.h"
#include "platform/qt/QtSlider.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace tilebeat {

namespace {

constexpr auto padsOffTimeout = std::chrono::milliseconds(250);

std::optional<MidiTrigger> triggerOf(const MidiMessage& message)
{
    if (message.isNoteOn())
        return MidiTrigger { .kind = MidiTrigger::Kind::Note, .number = message.data1 };
    if (message.isControlChange())
        return MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = message.data1 };
    return std::nullopt;
}

} // namespace

MidiControl::MidiControl(ViewController& mainScreen, MidiPorts& midi, AudioThreadStarts* starts,
    const std::filesystem::path& mapFile)
    : m_mainScreen(mainScreen)
    , m_midi(midi)
    , m_mapFile(mapFile)
    , m_map(mainScreen.audioViewModel->players.size())
{
    m_map.load(m_mapFile);
    m_midi.routing().update(m_map, m_mainScreen.audioViewModel->players);
    m_midi.setAudioThreadStarts(starts);
    m_midi.setReceiver([this](const std::vector<MidiInput>& inputs) { receive(inputs); });
    // The main screen may outlive the controller: its listener then does nothing.
    m_mainScreen.litTileListeners.push_back([this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock())
            showLitTile();
    });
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
    if (!m_midi.send(litPadMessages(m_map, std::nullopt)) || !m_midi.waitUntilSent(padsOffTimeout))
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
        bool slider = target
            && (target->kind == MidiTarget::Kind::VolumeSlider
                || target->kind == MidiTarget::Kind::TempoSlider);
        if (!target || (at < lastStarted && !slider))
            continue;
        // A control change drives a tile or Stop as a button: pressed at any value but 0.
        bool pressed = input.message.isNoteOn() || input.message.data2 > 0;
        switch (target->kind) {
        case MidiTarget::Kind::Tile:
            if (pressed)
                played = target->tile;
            break;
        case MidiTarget::Kind::Stop:
            if (!pressed)
                break;
            played.reset();
            // A stop on the audio thread is done: stopping again could stop a loop started after it.
            if (input.stoppedLoops)
                m_mainScreen.showLoopsStopped();
            else
                m_mainScreen.stopButtonPressed();
            break;
        case MidiTarget::Kind::VolumeSlider:
        case MidiTarget::Kind::TempoSlider:
            moveSlider(target->kind, input.message.data2);
            break;
        }
    }
    if (played)
        tap(*played);
}

void MidiControl::bindLearnedTrigger(const MidiMessage& message)
{
    auto trigger = triggerOf(message);
    if (!trigger || !m_learning)
        return;
    m_map.bind(*trigger, *m_learning);
    mapChanged();
    cancelLearning();
}

void MidiControl::mapChanged()
{
    if (!m_map.save(m_mapFile))
        std::cerr << "tilebeat: warning: the MIDI map could not be saved\n";
    m_midi.routing().update(m_map, m_mainScreen.audioViewModel->players);
    m_shownLitTile.reset();
    showLitTile();
}

void MidiControl::moveSlider(MidiTarget::Kind slider, std::uint8_t value)
{
    auto& outlet
        = slider == MidiTarget::Kind::VolumeSlider ? m_mainScreen.volumeSlider : m_mainScreen.tempoSlider;
    auto* qtSlider = dynamic_cast<QtSlider*>(&*outlet);
    if (!qtSlider)
        return;
    // Moving the slider runs its action, as a drag does: the label and the loops follow.
    double fraction = value / 127.0;
    double minimum = qtSlider->minimumValue();
    qtSlider->setValue(static_cast<float>(minimum + (qtSlider->maximumValue() - minimum) * fraction));
}

void MidiControl::tap(std::size_t tile)
{
    auto& grid = *m_mainScreen.collectionView;
    if (auto* delegate = m_mainScreen.audioCollectionDelegate.get())
        delegate->didSelectItemAtIndexPath(grid, { 0, static_cast<std::int64_t>(tile) });
}

std::optional<std::size_t> MidiControl::litTile() const
{
    // The tile is lit while its loop is stored as the one last played.
    auto stored = UserDefaults::shared().valueForKey(AudioViewModel::activeLoopKey);
    auto* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
    if (!text || !text->starts_with('s'))
        return std::nullopt;
    std::size_t tile = 0;
    auto* end = text->data() + text->size();
    auto [parsed, error] = std::from_chars(text->data() + 1, end, tile);
    if (error != std::errc() || parsed != end || tile >= m_mainScreen.audioViewModel->players.size())
        return std::nullopt;
    return tile;
}

void MidiControl::showLitTile()
{
    if (m_padsOff)
        return;
    auto lit = litTile();
    if (m_shownLitTile && *m_shownLitTile == lit)
        return;
    if (m_midi.send(litPadMessages(m_map, lit)))
        m_shownLitTile = lit;
}

} // namespace tilebeat

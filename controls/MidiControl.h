#pragma once

// The loops played from MIDI: the map of notes and control changes to the tiles, Stop, the tempo, the
// volume, Match tempos and quantise (kept in defaults of its own: midi-map.plist beside the user's defaults,
// or the session's), what each message received does, the lit pads, and learning a control's trigger. The
// map, the audio thread's routing and the pads follow the tiles whenever they change. Main thread only.

#include "loops/LoopControls.h"
#include "platform/core/UserDefaults.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiMap.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

class MidiPorts;

class MidiControl {
public:
    // The tiles' loops start, and Stop stops them, on the audio thread through `starts` when there is one,
    // else as taps. The map is read from `mapDefaults`, and written there whenever it changes.
    MidiControl(LoopControls&, MidiPorts&, AudioThreadStarts* starts, UserDefaults& mapDefaults);
    // The ports go on without it: nothing they receive reaches it any more.
    ~MidiControl();

    const MidiMap& map() const { return m_map; }

    // The next note or control change received is bound to `target`, and does nothing else.
    void learn(MidiTarget target);
    void cancelLearning();
    std::optional<MidiTarget> learning() const { return m_learning; }
    void forget(MidiTarget target);
    // Told when learning starts or ends.
    std::function<void()> learningChanged;

    // At quit: every mapped pad goes dark.
    void turnPadsOff();

private:
    void receive(const std::vector<MidiInput>&);
    void bindLearnedTrigger(const MidiMessage&);
    void mapChanged();
    void tilesChanged();
    // Sends the routing to the audio thread and lights the pads anew.
    void applyMap();
    // What the audio thread starts for each tile's pad: the tile's player, or none.
    std::vector<std::shared_ptr<PlayerNode>> padPlayers() const;
    void moveSlider(MidiTarget::Kind slider, std::uint8_t value);
    void stepGridSetting(MidiTarget::Kind setting);
    void showLitTile();

    LoopControls& m_controls;
    MidiPorts& m_midi;
    UserDefaults& m_mapDefaults;
    MidiMap m_map;
    std::optional<MidiTarget> m_learning;
    // What the pads were last told to show; none at first, so that they are told at once.
    std::optional<std::vector<std::size_t>> m_shownLitTiles;
    // After quit, the pads stay dark.
    bool m_padsOff = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tilebeat

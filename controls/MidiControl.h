#pragma once

// The main screen played from MIDI: the map of notes and control changes to the tiles, Stop
// and the sliders (kept in midi-map.plist beside the defaults), what each message received does, the
// lit pads, and learning a control's trigger. Made once the main screen's view has loaded; main
// thread only.

#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiMap.h"
#include "platform/settings/DefaultsFile.h"
#include "screens/main/ViewController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

class MidiPorts;

class MidiControl {
public:
    // The tiles' loops start, and Stop stops them, on the audio thread through `starts` when there is one,
    // else as taps.
    MidiControl(ViewController& mainScreen, MidiPorts&, AudioThreadStarts* starts,
        const std::filesystem::path& mapFile);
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
    void moveSlider(MidiTarget::Kind slider, std::uint8_t value);
    void tap(std::size_t tile);
    std::optional<std::size_t> litTile() const;
    void showLitTile();

    ViewController& m_mainScreen;
    MidiPorts& m_midi;
    DefaultsFile m_mapFile;
    MidiMap m_map;
    std::optional<MidiTarget> m_learning;
    // What the pads were last told to show; none at first, so that they are told at once.
    std::optional<std::optional<std::size_t>> m_shownLitTile;
    // After quit, the pads stay dark.
    bool m_padsOff = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tilebeat

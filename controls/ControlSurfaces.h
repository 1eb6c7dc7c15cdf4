#pragma once

// Every way to control the loops from outside the window, made for the main screen once it has loaded:
// the JACK transport, the media keys, the session manager's requests, the sync source (Link and those
// registered with `syncChoice`) and, while an output carries MIDI, the pads with the window's learn
// menus; and the tiles' own menus. Main thread only.

#include "controls/MediaKeys.h"
#include "controls/MidiControl.h"
#include "controls/MidiLearnMenus.h"
#include "controls/SessionManagerClient.h"
#include "controls/SyncChoice.h"
#include "controls/SyncPanel.h"
#include "controls/TileMenus.h"
#include "loops/LoopControls.h"

#include <memory>

class QMainWindow;

namespace tilebeat {

class MidiPorts;

class ControlSurfaces {
public:
    // `session` when tilebeat runs in one; `midi` when an output carries MIDI, whose notes start the
    // tiles' loops through `starts` (none leaves them to the main thread), mapped as `midiMap` holds.
    ControlSurfaces(QMainWindow& window, LoopControls&, SessionManagerClient* session, MidiPorts* midi,
        AudioThreadStarts* starts, UserDefaults& midiMap);

    // Null without MIDI.
    MidiControl* midiControl() const { return m_midiControl.get(); }
    // Where the other sync sources (the JACK transport, MIDI clock) are registered.
    SyncChoice& syncChoice() const { return *m_syncChoice; }
    // At quit: the pads go dark.
    void turnPadsOff();

private:
    std::unique_ptr<MediaKeys> m_mediaKeys;
    std::unique_ptr<MidiControl> m_midiControl;
    // Before the learn menus, which add to it.
    std::unique_ptr<TileMenus> m_tileMenus;
    std::unique_ptr<MidiLearnMenus> m_midiLearnMenus;
    std::unique_ptr<SyncChoice> m_syncChoice;
    std::unique_ptr<SyncPanel> m_syncPanel;
};

} // namespace tilebeat

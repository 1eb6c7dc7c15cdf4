/*
 * Builds the loops' outside controls in one constructor, in the order they depend on each other.
 * Sync sources are registered as functions that make a source from the settings they are given;
 * JACK's is registered only while its client is open, and the MIDI clock's only with MIDI ports.
 * The pads and their learn menus come last and stay null without ports.
 */
#include "controls/ControlSurfaces.h"

#include "controls/TransportFollowing.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackTransportSync.h"
#include "platform/link/LinkSync.h"
#include "platform/midi/MidiClockSync.h"

#include <QMainWindow>

namespace tilebeat {

ControlSurfaces::ControlSurfaces(QMainWindow& window, LoopControls& controls, SessionManagerClient* session,
    MidiPorts* midi, AudioThreadStarts* starts, UserDefaults& midiMap)
    : m_mediaKeys(std::make_unique<MediaKeys>(controls, window))
    , m_tileMenus(std::make_unique<TileMenus>(window, controls))
    , m_syncChoice(std::make_unique<SyncChoice>(UserDefaults::shared(), controls))
{
    letTransportSeePlayback(controls);
    m_syncChoice->registerSource({ "link", "Ableton Link" }, [](const SyncChoice::Settings& settings) {
        auto link = std::make_unique<LinkSync>(settings.tempo, settings.beatsPerBar);
        link->shareStartStop(settings.shareStartStop);
        return link;
    });
    // The JACK transport's bars and beats are read in the JACK client's own cycles.
    if (JackClient::isInstalled() && JackClient::shared().isOpen())
        m_syncChoice->registerSource(
            { "jack", "JACK transport", true }, [](const SyncChoice::Settings& settings) {
                return makeJackTransportSync(
                    { .lead = settings.lead, .beatsPerBar = settings.beatsPerBar, .tempo = settings.tempo });
            });
    // The function keeps the bare pointer, so the ports must outlive its last call.
    if (midi)
        m_syncChoice->registerSource(
            { "midi", "MIDI clock", true }, [midi](const SyncChoice::Settings& settings) {
                return makeMidiClockSync(*midi, settings.lead, settings.tempo);
            });
    m_syncPanel = std::make_unique<SyncPanel>(window, *m_syncChoice);
    if (session)
        session->follow(window, controls);
    // Everything that works without MIDI has to be set up above this return.
    if (!midi)
        return;
    m_midiControl = std::make_unique<MidiControl>(controls, *midi, starts, midiMap);
    m_midiLearnMenus = std::make_unique<MidiLearnMenus>(window, *m_midiControl);
    // The entry holds the learn menus without owning them.
    m_tileMenus->addEntries([menus = m_midiLearnMenus.get()](QMenu& menu, std::size_t tile) {
        menus->addEntries(menu, { .kind = MidiTarget::Kind::Tile, .tile = tile });
    });
}

void ControlSurfaces::turnPadsOff()
{
    // Null without MIDI, when there are no pads to darken.
    if (m_midiControl)
        m_midiControl->turnPadsOff();
}

} // namespace tilebeat

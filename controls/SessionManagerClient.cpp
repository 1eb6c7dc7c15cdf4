/*
 * Keeps the program's state in a session manager's session. Joining announces the client, makes
 * the session's folder and sets up three settings files in it; following then restores tempo and
 * volume, takes a snapshot of the state and hooks up the listeners before the open request is
 * answered. After that, a change is judged against the snapshot, and the server hears of it only
 * when the verdict differs from the last one told. A save writes the files and renews the
 * snapshot.
 */
#include "controls/SessionManagerClient.h"

#include "controls/SyncChoice.h"
#include "loops/AudioViewModel.h"
#include "platform/core/MainQueue.h"

#include <QCloseEvent>
#include <QMainWindow>

namespace tilebeat {

namespace {

constexpr auto tempoKey = "tempo";
constexpr auto volumeKey = "volume";
// The session manager answers at once; a slow machine may take a few seconds to get to it.
constexpr auto openingTimeout = std::chrono::seconds(20);

// None for a missing key and for a value that is not a double, so the caller then leaves the
// control as it is.
std::optional<float> storedNumber(const UserDefaults& defaults, const char* key)
{
    auto value = defaults.valueForKey(key);
    auto* number = value ? std::get_if<double>(&*value) : nullptr;
    if (!number)
        return std::nullopt;
    return static_cast<float>(*number);
}

} // namespace

ErrorOr<std::unique_ptr<SessionManagerClient>> SessionManagerClient::join(
    const std::string& serverUrl, const char* programName)
{
    // Only the last part of the path is announced: "/usr/bin/tilebeat" becomes "tilebeat".
    auto client = NsmClient::announce(
        serverUrl, "tilebeat", std::filesystem::path(programName).filename().string(), openingTimeout);
    if (client.isError())
        return client.error();
    // The session's files go in a folder of their own, where later ones (a loop folder) can join them.
    std::filesystem::path folder = client.value()->session().pathPrefix;
    std::error_code error;
    // A folder that already exists is no error, so a session can be opened again.
    std::filesystem::create_directories(folder, error);
    if (error) {
        Error failure { "cannot make the session's folder " + folder.string() + ": " + error.message() };
        // The open request is still pending here, so the server gets the failure as well as the
        // caller.
        client.value()->answer(NsmRequest::Open, failure);
        return failure;
    }
    // The constructor is private, out of reach of make_unique.
    return std::unique_ptr<SessionManagerClient>(new SessionManagerClient(std::move(client.value()), folder));
}

SessionManagerClient::SessionManagerClient(
    std::unique_ptr<NsmClient> client, const std::filesystem::path& folder)
    : m_client(std::move(client))
    , m_folder(folder)
    , m_defaults(folder / "state.plist")
    , m_midiMap(folder / "midi-map.plist")
    , m_loopSettings(folder / "loops.plist", LoopSettingsFile::Saving::WhenAsked)
{
}

void SessionManagerClient::refuseOpen(const Error& error)
{
    m_client->answer(NsmRequest::Open, error);
}

void SessionManagerClient::follow(QMainWindow& window, LoopControls& controls)
{
    m_window = &window;
    m_controls = &controls;
    // The sliders and the sound follow, as for a move of the user's.
    if (auto tempo = storedNumber(m_defaults, tempoKey))
        controls.setTempo(*tempo);
    if (auto volume = storedNumber(m_defaults, volumeKey))
        controls.setVolume(*volume);
    // Taken after the restore and from the controls themselves, so what they hold now counts as
    // saved and opening a session does not by itself mark it changed.
    m_saved = currentState();

    m_defaults.setChangeListener([this] { tellChanges(); });
    auto otherFileChanged = [this] {
        m_otherFilesSaved = false;
        tellChanges();
    };
    m_midiMap.setChangeListener(otherFileChanged);
    m_loopSettings.setChangeListener(otherFileChanged);
    controls.addTempoListener([this] { tellChanges(); });
    controls.addVolumeListener([this] { tellChanges(); });
    controls.addGridSettingsListener([this] { tellChanges(); });
    window.installEventFilter(this);
    m_client->follow({
        .save = [this] { MainQueue::shared().async([this] { save(); }); },
        .showGui
        = [this] { MainQueue::shared().async([this] { setWindowVisibility(NsmGuiVisibility::Shown); }); },
        .hideGui
        = [this] { MainQueue::shared().async([this] { setWindowVisibility(NsmGuiVisibility::Hidden); }); },
    });
    m_client->answer(NsmRequest::Open, std::nullopt);
    m_client->report(window.isVisible() ? NsmGuiVisibility::Shown : NsmGuiVisibility::Hidden);
}

// The order must match the fields of State. Tempo and volume come from the controls, since their
// stored copies are renewed only by a save; m_controls must therefore be set first.
SessionManagerClient::State SessionManagerClient::currentState() const
{
    return { m_defaults.valueForKey(AudioViewModel::loopFolderKey),
        m_defaults.valueForKey(AudioViewModel::activeLoopKey), m_defaults.valueForKey(SyncChoice::sourceKey),
        m_defaults.valueForKey(SyncChoice::startStopKey), m_defaults.valueForKey(SyncChoice::leadKey),
        m_controls->tempo(), m_controls->volume(), m_controls->gridSettings() };
}

void SessionManagerClient::save()
{
    auto state = currentState();
    m_defaults.setObject(static_cast<double>(state.tempo), tempoKey);
    m_defaults.setObject(static_cast<double>(state.volume), volumeKey);
    // The first file that fails skips the rest. The snapshot and the flag stay as they were, so
    // unsaved changes still count as unsaved.
    if (!m_defaults.save() || !m_midiMap.save() || !m_loopSettings.save()) {
        m_client->answer(
            NsmRequest::Save, Error { "cannot write the session's state in " + m_folder.string() });
        return;
    }
    m_saved = state;
    m_otherFilesSaved = true;
    m_client->answer(NsmRequest::Save, std::nullopt);
    // With the snapshot renewed, this reports Saved if Unsaved was told before.
    tellChanges();
}

void SessionManagerClient::tellChanges()
{
    // The snapshot is compared by value: tempo moved from 1.0 to 1.1 is unsaved, and back at
    // exactly 1.0 it is saved again. A change to the other two files stays unsaved until the next
    // save.
    auto changes
        = currentState() == m_saved && m_otherFilesSaved ? NsmStateChanges::Saved : NsmStateChanges::Unsaved;
    // Dragging a slider calls this at each step but sends one report, not one per step.
    if (changes == m_told)
        return;
    m_told = changes;
    m_client->report(changes);
}

void SessionManagerClient::setWindowVisibility(NsmGuiVisibility visibility)
{
    if (visibility == NsmGuiVisibility::Shown) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else {
        m_window->hide();
    }
    m_client->report(visibility);
}

bool SessionManagerClient::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user's close: the one that a quit makes must go through.
    if (watched != m_window || event->type() != QEvent::Close || !event->spontaneous())
        return false;
    // Ignoring the event refuses the close, and returning true keeps the window from handling it.
    // The server is told of the hiding as if it had asked for it.
    event->ignore();
    setWindowVisibility(NsmGuiVisibility::Hidden);
    return true;
}

} // namespace tilebeat

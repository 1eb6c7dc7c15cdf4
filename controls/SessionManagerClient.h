#pragma once

// tilebeat in a session manager's session (NSM, when NSM_URL is set). The session's state file,
// `state.plist` in the folder the server names, holds the user's defaults (the loop folder, the
// remembered loop, the beat grid's settings and the sync source) and the tempo and volume, `midi-map.plist`
// beside it the MIDI map and `loops.plist` the loops' own settings; nothing of the session is read from or
// written to the user's own settings. They are written only when the server asks for a save. The server learns when
// the state differs from the one saved last and when it is back, and may show and hide the window;
// closing the window hides it, as the session, not the user, ends the client. Main thread only; the
// server's requests are carried over to it.

#include "platform/core/ErrorOr.h"
#include "platform/nsm/NsmClient.h"
#include "loops/LoopControls.h"
#include "platform/settings/LoopSettingsFile.h"
#include "platform/settings/SessionDefaults.h"

#include <QObject>
#include <memory>

class QMainWindow;

namespace tilebeat {

class SessionManagerClient final : public QObject {
public:
    // Announces tilebeat to the server at `serverUrl` and waits for it to open a session, whose state
    // file then holds the defaults.
    [[nodiscard]] static ErrorOr<std::unique_ptr<SessionManagerClient>> join(
        const std::string& serverUrl, const char* programName);

    // The JACK client's name in the session.
    const std::string& clientId() const { return m_client->session().clientId; }
    UserDefaults& defaults() { return m_defaults; }
    UserDefaults& midiMap() { return m_midiMap; }
    LoopSettings& loopSettings() { return m_loopSettings; }

    // Tells the server that the session could not be opened, before `follow`.
    void refuseOpen(const Error&);
    // Once the loops are loaded: restores the session's tempo and volume, tells the server that the
    // session is open, then follows its requests and the state's changes.
    void follow(QMainWindow& window, LoopControls&);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        std::optional<DefaultsValue> loopFolder;
        std::optional<DefaultsValue> activeLoop;
        std::optional<DefaultsValue> syncSource;
        std::optional<DefaultsValue> syncStartStop;
        std::optional<DefaultsValue> syncLead;
        float tempo;
        float volume;
        GridSettings grid;
        bool operator==(const State&) const = default;
    };

    SessionManagerClient(std::unique_ptr<NsmClient>, const std::filesystem::path& folder);

    State currentState() const;
    void save();
    void tellChanges();
    void setWindowVisibility(NsmGuiVisibility);

    std::unique_ptr<NsmClient> m_client;
    std::filesystem::path m_folder;
    SessionDefaults m_defaults;
    SessionDefaults m_midiMap;
    LoopSettingsFile m_loopSettings;
    // Whether the MIDI map and the loop settings are as they were saved last: their changes are told, not
    // compared.
    bool m_otherFilesSaved = true;
    QMainWindow* m_window = nullptr;
    LoopControls* m_controls = nullptr;
    State m_saved {};
    NsmStateChanges m_told = NsmStateChanges::Saved;
};

} // namespace tilebeat

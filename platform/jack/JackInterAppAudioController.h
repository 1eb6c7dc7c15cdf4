#pragma once

// The inter-app audio controller on JACK: the process's JACK client "tilebeat". Its sender port is the
// client's two output ports, shown as their JACK pretty names "NAME L" and "NAME R" after the port's name.
// "connected" is true while one of them is connected to a port that is not hardware (the automatic connection
// to the physical playback ports does not count). JACK tells of connections on its own thread; the change is
// carried to the main queue, where the flag is read again from the server and observers are told.
// Without a JACK server the controller works and is never connected.
// Its triggers are the service's system triggers: each change of the JACK transport between stopped
// and rolling fires every play-toggle trigger once, on the main thread. tilebeat never moves the
// transport, so every change comes from another client (a DAW's play and stop buttons, jack_transport).

#include "platform/jack/JackSenderPort.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/sound/InterAppAudio.h"

#include <memory>
#include <vector>

namespace tilebeat {

class JackInterAppAudioController final : public InterAppAudioController,
                                          public std::enable_shared_from_this<JackInterAppAudioController> {
public:
    void addAudioSenderPort(std::shared_ptr<AudioSenderPort>) override;
    // Takes triggers made by JackInterAppAudio only.
    void addTrigger(std::shared_ptr<Trigger>) override;
    // Kept, and has no visible effect: JACK has no connection panel.
    void setConnectionPanelPosition(int position) override;
    // Opens and activates the JACK client when a server runs, names the ports and follows their connections.
    void startNetworkCommunications() override;
    bool connected() const override { return m_connected; }

private:
    void refreshConnected();
    bool outputReachesAnotherApplication() const;
    void firePlayToggles();

    std::shared_ptr<JackSenderPort> m_senderPort;
    std::vector<std::shared_ptr<SystemTrigger>> m_triggers;
    int m_connectionPanelPosition = 0;
    bool m_started = false;
    bool m_connected = false;
};

} // namespace tilebeat

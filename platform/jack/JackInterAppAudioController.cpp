/*
 * Turns what the process's JACK client reports into a connected flag and trigger firings.
 * startNetworkCommunications registers the listeners, and each report is then queued to the main
 * thread, which alone touches the members. Connection and shutdown reports both lead to
 * refreshConnected, which asks the server afresh instead of trusting the report; transport reports
 * go to the play-toggle triggers. The sender port has to be added before the start, which reads
 * its name once.
 */
#include "platform/jack/JackInterAppAudioController.h"

#include "platform/core/MainQueue.h"
#include "platform/jack/JackClient.h"

namespace tilebeat {

void JackInterAppAudioController::addAudioSenderPort(std::shared_ptr<AudioSenderPort> port)
{
    if (port)
        m_senderPort = std::static_pointer_cast<JackSenderPort>(std::move(port));
}

void JackInterAppAudioController::addTrigger(std::shared_ptr<Trigger> trigger)
{
    m_triggers.push_back(std::static_pointer_cast<SystemTrigger>(std::move(trigger)));
}

void JackInterAppAudioController::followTransport(JackClient::TransportChange change)
{
    // The play of a start that sounded from the transport's first frame is the loop engine's already.
    if (change == JackClient::TransportChange::StartedWithPlay)
        return;
    // A trigger fires only where its sound disagrees with the transport: on Started, one that
    // already sounds is left alone, as a toggle would silence it.
    bool started = change == JackClient::TransportChange::Started;
    for (auto& trigger : m_triggers) {
        if (trigger->type() == SystemTriggerType::PlayToggle && trigger->sounds() != started)
            trigger->fire();
    }
}

// The first play toggle that offers a starting player gives the answer, and later ones are not
// asked. With none, the client is still answered, with nulls.
void JackInterAppAudioController::answerTransportStart()
{
    for (auto& trigger : m_triggers) {
        if (trigger->type() != SystemTriggerType::PlayToggle)
            continue;
        if (auto player = trigger->startingPlayer()) {
            JackClient::shared().answerTransportStart(
                std::move(player), &AudioEngine::shared().audioThreadStarts());
            return;
        }
    }
    JackClient::shared().answerTransportStart(nullptr, nullptr);
}

void JackInterAppAudioController::setConnectionPanelPosition(int position)
{
    m_connectionPanelPosition = position;
}

void JackInterAppAudioController::startNetworkCommunications()
{
    if (m_started)
        return;
    // Set before the client is opened, so a call after a failed open cannot add the listeners
    // twice.
    m_started = true;

    // JACK tells on its notification thread; the controller is only touched on the main thread. The
    // listeners of the process's client stay for the life of the process: those of a controller that
    // is gone do nothing.
    auto onMainThread = [weakSelf = weak_from_this()](auto action) {
        return [weakSelf, action](auto... told) {
            if (weakSelf.expired())
                return;
            // The strong reference is taken only inside the queued task, so JACK's thread never
            // holds the last one and never runs the destructor.
            MainQueue::shared().async([weakSelf, action, told...] {
                if (auto self = weakSelf.lock())
                    action(*self, told...);
            });
        };
    };
    auto refreshLater = onMainThread([](JackInterAppAudioController& self) { self.refreshConnected(); });
    auto& client = JackClient::shared();
    if (m_senderPort)
        client.setPortPrettyName(m_senderPort->name);
    client.addPortConnectionListener(refreshLater);
    client.addShutdownListener(refreshLater);
    client.addTransportListener(
        onMainThread([](JackInterAppAudioController& self, JackClient::TransportChange change) {
            self.followTransport(change);
        }));
    client.addTransportStartListener(
        onMainThread([](JackInterAppAudioController& self) { self.answerTransportStart(); }));

    // No server is no error: the controller then stays disconnected.
    if (client.open().has_value() || client.activate().has_value())
        return;
    refreshConnected();
}

void JackInterAppAudioController::refreshConnected()
{
    bool connectedNow = m_senderPort && outputReachesAnotherApplication();
    if (connectedNow == m_connected)
        return;
    // Stored before observers are told, so one that reads connected() gets the new value. Several
    // queued refreshes with the same result tell them once.
    m_connected = connectedNow;
    didChangeValueForKey("connected");
}

bool JackInterAppAudioController::outputReachesAnotherApplication() const
{
    auto& client = JackClient::shared();
    if (!client.isOpen())
        return false;
    bool reaches = false;
    for (auto* port : client.outputPorts()) {
        const char** connections = jack_port_get_all_connections(client.handle(), port);
        // The list ends with a null name, and is itself null for a port without connections. A
        // port may vanish before it is looked up, hence the check of `other`. Connected to
        // playback hardware alone the result is false; one more connection to a program's input
        // makes it true.
        for (auto** name = connections; name && *name; ++name) {
            auto* other = jack_port_by_name(client.handle(), *name);
            if (other && !(jack_port_flags(other) & JackPortIsPhysical))
                reaches = true;
        }
        jack_free(connections);
    }
    return reaches;
}

} // namespace tilebeat

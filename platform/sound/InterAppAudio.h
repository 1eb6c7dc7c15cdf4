#pragma once

#include "platform/core/KeyValueObserving.h"
#include "platform/core/ProcessWide.h"
#include "platform/sound/AudioComponentDescription.h"
#include "platform/sound/AudioGraph.h"

#include <functional>
#include <memory>
#include <string_view>

namespace tilebeat {

// The inter-app audio service: other audio applications record what this one plays, and may start
// and stop it remotely.

// A remote control of the inter-app audio service; its state tells the service what it shows
// (0 stopped, 1 playing). Called on any thread.
class Trigger {
public:
    virtual ~Trigger() = default;

    virtual void setState(int state) = 0;
};

// The triggers whose look and meaning the service itself defines.
enum class SystemTriggerType {
    // Starts and stops playback: the service shows state 1 as playing, 0 as stopped.
    PlayToggle = 2,
};

// Publishes the output of one audio unit to the service under a name and a component description.
class AudioSenderPort {
public:
    virtual ~AudioSenderPort() = default;
};

// The application's connection to the service. Called on the main thread.
// Observable key "connected": observers are told on the main thread, after the value changed.
class InterAppAudioController : public KeyValueObservable {
public:
    // A port given here is offered to the service once network communications start; none is allowed,
    // and offers nothing.
    virtual void addAudioSenderPort(std::shared_ptr<AudioSenderPort>) = 0;
    virtual void addTrigger(std::shared_ptr<Trigger>) = 0;
    // Where the service's connection panel sits on the screen; 0 is the service's default place.
    virtual void setConnectionPanelPosition(int position) = 0;
    virtual void startNetworkCommunications() = 0;
    // True while another application records from one of the sender ports.
    virtual bool connected() const = 0;
};

// The service's entry point: makes the controller and the ports. Called on the main thread.
class InterAppAudio : public ProcessWide<InterAppAudio> {
public:
    virtual ~InterAppAudio() = default;

    // The controller for the application that `apiKey` identifies, or none when it cannot be made.
    virtual std::shared_ptr<InterAppAudioController> makeController(std::string_view apiKey) = 0;
    // A port that publishes what `unit` plays; `title` is what the service shows for it.
    virtual std::shared_ptr<AudioSenderPort> makeSenderPort(std::string_view name, std::string_view title,
        const AudioComponentDescription&, AudioOutputUnit& unit)
        = 0;
    // A trigger of one of the service's own kinds, at state 0. `action` runs each time the service
    // fires it, on whatever thread the service fires it from.
    virtual std::shared_ptr<Trigger> makeSystemTrigger(SystemTriggerType, std::function<void()> action) = 0;
};

} // namespace tilebeat

/*
 * Each call makes a new object under shared ownership, with no state kept here. The sender port
 * and the trigger are made as the concrete types to which the controller's add methods cast
 * without a check.
 */
#include "platform/jack/JackInterAppAudio.h"

#include "platform/jack/JackInterAppAudioController.h"
#include "platform/jack/JackSenderPort.h"
#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

std::shared_ptr<InterAppAudioController> JackInterAppAudio::makeController(std::string_view)
{
    return std::make_shared<JackInterAppAudioController>();
}

std::shared_ptr<AudioSenderPort> JackInterAppAudio::makeSenderPort(
    std::string_view name, std::string_view, const AudioComponentDescription&, AudioOutputUnit&)
{
    return std::make_shared<JackSenderPort>(std::string(name));
}

std::shared_ptr<Trigger> JackInterAppAudio::makeSystemTrigger(
    SystemTriggerType type, std::function<void()> action)
{
    return std::make_shared<SystemTrigger>(type, std::move(action));
}

} // namespace tilebeat

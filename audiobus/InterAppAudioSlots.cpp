/*
 * Defines the process-wide inter-app audio pointers, null until launch assigns them.
 */
#include "audiobus/InterAppAudioSlots.h"

namespace tilebeat {

std::shared_ptr<InterAppAudioController> audiobusController;
std::shared_ptr<AudioSenderPort> senderPort;

} // namespace tilebeat

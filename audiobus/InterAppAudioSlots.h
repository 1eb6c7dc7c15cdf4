#pragma once

#include "platform/sound/InterAppAudio.h"

#include <memory>

namespace tilebeat {

// The process-wide inter-app audio objects. Written only during launch, by AudioBusManager, and never
// again; so any thread may read them afterwards without a lock.
extern std::shared_ptr<InterAppAudioController> audiobusController;
extern std::shared_ptr<AudioSenderPort> senderPort;

} // namespace tilebeat

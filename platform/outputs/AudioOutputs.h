#pragma once

#include "platform/audio/engine/OutputDriver.h"
#include "platform/core/ErrorOr.h"
#include "platform/sound/AudioOutputChoice.h"
#include "platform/sound/OutputClient.h"

#include <memory>

namespace tilebeat {

// Opens the output that `choice` names as `client`, and logs one line to standard error saying which it
// uses and why. Automatic tries JACK (never starting a server), then PipeWire, then the sound device,
// then the null output, so it always gives an output; a named output that cannot be opened is an error.
ErrorOr<std::unique_ptr<OutputDriver>> openAudioOutput(AudioOutputChoice, const OutputClient& client = {});

} // namespace tilebeat

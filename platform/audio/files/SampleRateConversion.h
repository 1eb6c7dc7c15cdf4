#pragma once

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

namespace tilebeat {

// The same sound at another rate, converted with libsoxr at high quality; as many frames as the audio's
// duration holds at the new rate.
[[nodiscard]] ErrorOr<DecodedAudio> convertSampleRate(const DecodedAudio&, unsigned sampleRate);

} // namespace tilebeat

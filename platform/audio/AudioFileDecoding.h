#pragma once

// The one place that picks a decoder for a file, by its extension: mp3 through libmpg123 (gapless),
// every other format through libsndfile. Both give 32-bit float stereo at the engine's rate.

#include "platform/audio/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <optional>
#include <string>

namespace tilebeat {

// Checks that the file can be decoded, without decoding it.
[[nodiscard]] std::optional<Error> checkAudioFile(const std::string& path);

[[nodiscard]] ErrorOr<DecodedAudio> decodeAudioFile(const std::string& path, unsigned sampleRate);

} // namespace tilebeat

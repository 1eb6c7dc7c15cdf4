#pragma once

// Reads mp3 files with libmpg123, gapless: a file made by lame decodes to exactly the frames of the
// source it was made from. Other sample rates are converted with libsoxr; mono is duplicated to both
// channels. Safe to use from any thread, one file per call.

#include "platform/audio/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <optional>
#include <string>

namespace tilebeat {

// Checks that the file is a whole, readable mp3 without decoding it: its frames are scanned, and a file
// whose lame tag promises more audio than its frames hold is refused as truncated.
std::optional<Error> checkMp3(const std::string& path);

ErrorOr<DecodedAudio> decodeMp3(const std::string& path, unsigned sampleRate);

} // namespace tilebeat

#pragma once

// Reads WAV, FLAC, Ogg Vorbis, Opus and AIFF files with libsndfile, whole, into 32-bit float stereo: mono is
// doubled to both sides, further channels are mixed into both, and other sample rates are converted with
// libsoxr. Safe to use from any thread, one file per call. Nothing a file declares is trusted: memory
// follows the frames it yields, files of over 64 channels or 768 kHz are refused, and a file cut short
// or damaged part way plays the frames before that, with one line on standard error saying so.

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <optional>
#include <string>

namespace tilebeat {

// Checks that libsndfile can read the file and that it yields a frame, decoding no more of it.
[[nodiscard]] std::optional<Error> checkSoundFile(const std::string& path);

// At `sampleRate`, or at the file's own rate when none is given.
[[nodiscard]] ErrorOr<DecodedAudio> decodeSoundFile(
    const std::string& path, std::optional<unsigned> sampleRate);

} // namespace tilebeat

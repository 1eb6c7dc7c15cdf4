#pragma once

// The one place that picks a decoder for a file, by its extension: mp3 through libmpg123 (gapless),
// every other format through libsndfile. Both give 32-bit float stereo. Nothing here throws: a failure,
// running out of memory included, is the file's error.

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <functional>
#include <string>

namespace tilebeat {

// Decodes a file that was checked when it was opened, whole, converted to a sample rate; run once, on any
// thread.
using AudioFileDecoding = std::function<ErrorOr<DecodedAudio>(unsigned sampleRate)>;

// Checks that the file can be decoded, reading no more of it than that.
[[nodiscard]] ErrorOr<AudioFileDecoding> openAudioFile(const std::string& path);

// Opens and decodes the file at once, converted to `sampleRate`.
[[nodiscard]] ErrorOr<DecodedAudio> decodeAudioFile(const std::string& path, unsigned sampleRate);

} // namespace tilebeat

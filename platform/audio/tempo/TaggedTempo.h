#pragma once

#include "platform/sound/LoopTempo.h"

#include <optional>
#include <string>

namespace tilebeat {

// The tempo a loop file's own metadata gives, fitted to its length of `seconds` (see tempoInWholeBeats):
// a WAV's acid chunk (its beats, through libsndfile), else the BPM tag that TagLib reads (ID3 TBPM in mp3,
// the BPM comment in FLAC, Ogg Vorbis and Opus). A tag that does not fit the length is passed over. Any
// thread.
std::optional<LoopTempo> taggedTempo(const std::string& path, double seconds);

} // namespace tilebeat
